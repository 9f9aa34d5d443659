// The large view: the whole picture at whole factors, the pointer mapped
// to the picture's pixel and the cell under it at every zoom, and the
// switch that hides the agents.
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "suites.h"
#include "ui/command_line.h"
#include "ui/large_view.h"
#include "ui_test_support.h"

class TLargeViewTest : public QObject {
  Q_OBJECT

 private slots:
  void FitsByWholeFactors_data() {
    QTest::addColumn<QSize>("view");
    QTest::addColumn<int>("factor");
    QTest::addColumn<QRect>("target");
    QTest::newRow("exactly once") << QSize(404, 404) << 1 << QRect(0, 0, 404, 404);
    QTest::newRow("smaller than the picture") << QSize(300, 200) << 1 << QRect(-52, -102, 404, 404);
    QTest::newRow("just short of twice") << QSize(807, 900) << 1 << QRect(201, 248, 404, 404);
    QTest::newRow("twice, wide") << QSize(1000, 808) << 2 << QRect(96, 0, 808, 808);
    QTest::newRow("three times, tall") << QSize(1212, 1500) << 3 << QRect(0, 144, 1212, 1212);
  }
  void FitsByWholeFactors() {
    QFETCH(QSize, view);
    QFETCH(int, factor);
    QFETCH(QRect, target);
    const auto g = TLargeViewGeometry::Fit(QSize(404, 404), view);
    QCOMPARE(g.Factor, factor);
    QCOMPARE(g.Target, target);
    // Every screen pixel of a picture pixel's square maps back to it; one
    // beyond is the next pixel, or nothing off the picture.
    for (QPoint pixel : {QPoint(0, 0), QPoint(1, 0), QPoint(200, 333), QPoint(403, 403)}) {
      const QPoint corner = target.topLeft() + pixel * factor;
      for (QPoint d : {QPoint(0, 0), QPoint(factor - 1, factor - 1), QPoint(factor - 1, 0)})
        QCOMPARE(g.PixelAt(corner + d), std::optional<QPoint>(pixel));
    }
    QCOMPARE(g.PixelAt(target.topLeft() + QPoint(404 * factor, 0)), std::optional<QPoint>());
    QCOMPARE(g.PixelAt(target.topLeft() - QPoint(1, 0)), std::optional<QPoint>());
  }

  // A press paints the cell the pointer is on, wherever in the cell's
  // square, at every zoom and cell size.
  void PaintsTheCellUnderThePointer_data() {
    QTest::addColumn<int>("cellSize");
    QTest::addColumn<int>("zoom");
    for (int cell : {1, 3, 4, 10})
      for (int zoom : {1, 2, 3}) QTest::addRow("cell %d, zoom %d", cell, zoom) << cell << zoom;
  }
  void PaintsTheCellUnderThePointer() {
    QFETCH(int, cellSize);
    QFETCH(int, zoom);
    const auto parsed = ParseWindowOptions({"--seed", "2", "--agents", "0", "--cell-size", QString::number(cellSize)});
    TForm1 form(std::get<TWindowOptions>(parsed));
    Control<TStepTimer>(form, "Timer1")->stop();
    TLargeView* view = form.OpenLargeView();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    view->Picture()->setFixedSize(404 * zoom + 6, 404 * zoom + 10);
    Settle();
    const auto g = view->Geometry();
    QCOMPARE(g.Factor, zoom);
    const auto& w = form.World();
    // Cells near both ends and in the middle; each at its square's first
    // and last screen pixel.
    for (QPoint cell : {QPoint(0, 0), QPoint(w.Cols / 2, 7), QPoint(w.Cols - 1, w.Rows - 1)}) {
      // The last cell may stand partly beyond the picture's edge.
      const int far = std::min(cell.x() * cellSize + cellSize - 1, 403) - cell.x() * cellSize;
      for (int edge : {0, far * zoom + zoom - 1}) {
        const QPoint at = g.Target.topLeft() + cell * cellSize * zoom + QPoint(edge, edge);
        QTest::mousePress(view->Picture(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view->Picture(), Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY2(ChemicalAt(form, cell.x(), cell.y()) == 255,
                 qPrintable(QString("cell %1,%2 edge %3").arg(cell.x()).arg(cell.y()).arg(edge)));
        // Erased again with the right button; nothing else was touched.
        QTest::mousePress(view->Picture(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(view->Picture(), Qt::RightButton, Qt::NoModifier, at);
        QVERIFY(ChemicalAt(form, cell.x(), cell.y()) < 255);
        for (int c : w.CellStore.Chemical) QVERIFY(c < 255);
      }
    }
  }

  void ShowsTheWholePictureWithOrWithoutAgents() {
    const auto parsed = ParseWindowOptions({"--seed", "6", "--agents", "300", "--cell-size", "2"});
    TForm1 form(std::get<TWindowOptions>(parsed));
    Control<TStepTimer>(form, "Timer1")->stop();
    for (int i = 0; i < 20; ++i) Control<QPushButton>(form, "B_oneStep")->click();
    TLargeView* view = form.OpenLargeView();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    view->Picture()->setFixedSize(808, 808);
    Settle();
    const auto g = view->Geometry();
    QCOMPARE(g.Factor, 2);
    auto shown = [&] {
      const QImage grab = view->Picture()->grab().toImage();
      QImage picture(404, 404, QImage::Format_RGB32);
      for (int y = 0; y < 404; ++y)
        for (int x = 0; x < 404; ++x) {
          const QPoint p = g.Target.topLeft() + QPoint(x, y) * 2;
          // Each picture pixel a square: all four screen pixels alike.
          const QRgb c = grab.pixel(p);
          if (grab.pixel(p + QPoint(1, 1)) != c || grab.pixel(p + QPoint(1, 0)) != c) return QImage();
          picture.setPixel(x, y, c);
        }
      return picture;
    };
    auto expected = [](const torvella::TRasterImage& r) {
      return QImage(reinterpret_cast<const uchar*>(r.Row(0)), r.Width(), r.Height(), r.Width() * 4,
                    QImage::Format_RGB32)
          .copy();
    };
    QCOMPARE(shown(), expected(form.Layers().ComposedPicture()));
    view->ShowAgents->setChecked(false);
    Settle();
    QCOMPARE(shown(), expected(form.Layers().CellLayer()));
    QVERIFY(expected(form.Layers().CellLayer()) != expected(form.Layers().ComposedPicture()));
  }
};

std::unique_ptr<QObject> MakeLargeViewTest() { return std::make_unique<TLargeViewTest>(); }

#include "large_view_test.moc"
