// Mouse painting on the drawing panel, driven through the window like a
// real pointer (so that the press's mouse grab applies), and the panel's
// picture against the core's layers.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <optional>

#include "suites.h"
#include "ui_test_support.h"

namespace {

struct TPainter {
  TQuietForm& Form;

  QPoint At(int x, int y) const {
    return Control<TDrawingPanel>(*Form, "ZeichenPanel")->mapTo(Form.Form.get(), QPoint(x + TDrawingPanel::kEdge, y + TDrawingPanel::kEdge));
  }
  void Press(Qt::MouseButton b, int x, int y) const { QTest::mousePress(Form->windowHandle(), b, {}, At(x, y)); }
  void Release(Qt::MouseButton b, int x, int y) const { QTest::mouseRelease(Form->windowHandle(), b, {}, At(x, y)); }
  void Move(int x, int y) const { QTest::mouseMove(Form->windowHandle(), At(x, y)); }
};

// A shown form with a world at the given cell size and no steps taken, so
// that every cell holds the base level 1.
void Prepare(TQuietForm& form, int cellSize) {
  Control<QLineEdit>(*form, "Edit_size")->setText(QString::number(cellSize));
  Control<QPushButton>(*form, "B_setup")->click();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.Form.get()));
  Settle();
}

// The cells whose chemical differs between two snapshots.
QList<QPoint> Changed(const TForm1& form, const std::vector<std::int32_t>& before) {
  QList<QPoint> cells;
  const auto& now = form.World().CellStore.Chemical;
  const int cols = form.World().Cols;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] != before[i]) cells << QPoint(static_cast<int>(i) % cols, static_cast<int>(i) / cols);
  }
  return cells;
}

std::uint32_t LayerPixel(const TForm1& form, int x, int y) { return form.Layers().CellLayer().ColorAt(x, y); }

}  // namespace

class TPaintingTest : public QObject {
  Q_OBJECT

 private slots:
  void PaintsTheCellUnderTheRoundedPosition_data() {
    QTest::addColumn<int>("cellSize");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("cell");  // -1: off the grid, nothing painted
    auto row = [](int size, int pos, int cell) {
      QTest::addRow("size %d at %d", size, pos) << size << pos << cell;
    };
    for (auto [pos, cell] : {std::pair{0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {10, 2}, {11, 3}, {13, 3}, {399, 100}}) {
      row(4, pos, cell);
    }
    // Beyond the panel's left and top edges, reached through the grab.
    row(4, -1, 0);
    row(4, -2, 0);
    row(4, -3, -1);
    row(5, 3, 1);
    row(5, 7, 1);
    row(5, 8, 2);
    row(8, 395, 49);
    row(8, 396, -1);
    row(8, 399, -1);
    row(10, 394, 39);
    row(10, 395, -1);
    row(1, 399, 399);
  }
  void PaintsTheCellUnderTheRoundedPosition() {
    QFETCH(int, cellSize);
    QFETCH(int, position);
    QFETCH(int, cell);
    TQuietForm form;
    Prepare(form, cellSize);
    const TPainter mouse{form};
    const auto before = Chemicals(*form);
    mouse.Press(Qt::LeftButton, 200, 201);
    QVERIFY(form->World().LeftDown);
    mouse.Move(position, position);
    mouse.Release(Qt::LeftButton, position, position);
    QVERIFY(!form->World().LeftDown);
    const QList<QPoint> expected = cell < 0 ? QList<QPoint>{} : QList<QPoint>{QPoint(cell, cell)};
    QCOMPARE(Changed(*form, before), expected);
    if (cell >= 0) QCOMPARE(ChemicalAt(*form, cell, cell), 255);
    QVERIFY(form.Errors.isEmpty());
  }

  void ButtonsDecideLevelAndDrawing_data() {
    QTest::addColumn<QList<Qt::MouseButton>>("held");
    QTest::addColumn<int>("level");  // 0: nothing painted
    QTest::addColumn<bool>("drawnAtOnce");
    QTest::newRow("left raises to 255, drawn at the next step")
        << QList<Qt::MouseButton>{Qt::LeftButton} << 255 << false;
    QTest::newRow("right resets to 1 and shows at once") << QList<Qt::MouseButton>{Qt::RightButton} << 1 << true;
    QTest::newRow("both: the left button wins") << QList<Qt::MouseButton>{Qt::LeftButton, Qt::RightButton} << 255
                                                << false;
    QTest::newRow("middle paints nothing") << QList<Qt::MouseButton>{Qt::MiddleButton} << 0 << false;
  }
  void ButtonsDecideLevelAndDrawing() {
    QFETCH(QList<Qt::MouseButton>, held);
    QFETCH(int, level);
    QFETCH(bool, drawnAtOnce);
    TQuietForm form;
    Prepare(form, 4);
    const TPainter mouse{form};
    // A dark cell to start from: painted left, then made visible by a step.
    mouse.Press(Qt::LeftButton, 100, 100);
    mouse.Move(40, 40);  // column 10
    mouse.Release(Qt::LeftButton, 40, 40);
    Control<QPushButton>(*form, "B_oneStep")->click();
    QVERIFY(ChemicalAt(*form, 10, 10) >= 254);
    const std::uint32_t darkPixel = LayerPixel(*form, 41, 41);
    QCOMPARE(darkPixel, torvella::GreyLevel(1));

    const auto before = Chemicals(*form);
    for (Qt::MouseButton b : held) mouse.Press(b, 30, 30);
    mouse.Move(40, 40);
    const QList<QPoint> changed = Changed(*form, before);
    if (level == 0) {
      QVERIFY(changed.isEmpty());
    } else {
      QCOMPARE(ChemicalAt(*form, 10, 10), level);
    }
    QCOMPARE(LayerPixel(*form, 41, 41), drawnAtOnce ? torvella::GreyLevel(254) : darkPixel);
    mouse.Release(held.front(), 40, 40);
    QVERIFY(!form->World().LeftDown && !form->World().RightDown);
    for (int i = 1; i < held.size(); ++i) mouse.Release(held[i], 40, 40);
  }

  void PressAndReleaseWithoutMovePaintNothing() {
    TQuietForm form;
    Prepare(form, 4);
    const TPainter mouse{form};
    const auto before = Chemicals(*form);
    mouse.Press(Qt::LeftButton, 40, 40);
    mouse.Release(Qt::LeftButton, 40, 40);
    mouse.Press(Qt::RightButton, 80, 80);
    mouse.Release(Qt::RightButton, 80, 80);
    mouse.Move(60, 60);  // no button held: a plain move
    QVERIFY(Changed(*form, before).isEmpty());
  }

  void AnyReleaseEndsAllPainting() {
    TQuietForm form;
    Prepare(form, 4);
    const TPainter mouse{form};
    mouse.Press(Qt::LeftButton, 20, 20);
    mouse.Press(Qt::RightButton, 20, 20);
    mouse.Release(Qt::RightButton, 20, 20);
    QVERIFY(!form->World().LeftDown && !form->World().RightDown);
    const auto before = Chemicals(*form);
    mouse.Move(60, 60);  // the left button is still down
    QVERIFY(Changed(*form, before).isEmpty());
    mouse.Release(Qt::LeftButton, 60, 60);
  }

  void RightPaintOnACentreKeepsItsGreenInside() {
    TQuietForm form;
    Control<QCheckBox>(*form, "CB_mCent")->setChecked(false);  // one centre, at [50][50]
    Prepare(form, 4);
    const TPainter mouse{form};
    mouse.Press(Qt::RightButton, 100, 100);
    mouse.Move(200, 200);  // round(200 / 4) = 50
    mouse.Release(Qt::RightButton, 200, 200);
    QCOMPARE(ChemicalAt(*form, 50, 50), 1);
    QCOMPARE(LayerPixel(*form, 200, 200), torvella::GreyLevel(254));  // rim
    QCOMPARE(LayerPixel(*form, 201, 201), torvella::clGreen);          // inside
  }

  void CellSizeOneShowsTrailsAndPainting() {
    TQuietForm form;
    Prepare(form, 1);
    const TPainter mouse{form};
    mouse.Press(Qt::LeftButton, 300, 300);
    mouse.Move(100, 120);
    mouse.Release(Qt::LeftButton, 100, 120);
    for (int i = 0; i < 30; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    Settle();
    const QImage screen = Screen(*form);
    // The painted cell shows dark, one pixel.
    QVERIFY(ChemicalAt(*form, 100, 120) > 200);
    const std::uint32_t painted = ScreenPixelAtClient(screen, *form, 100, 120);
    if (form->Layers().AgentLayer().ColorAt(100, 120) == torvella::clWhite) {
      QCOMPARE(painted, form->Layers().CellLayer().ColorAt(100, 120) & 0xFFFFFFu);
      QVERIFY((painted & 0xFF) < 0x40);  // nearly black
    }
    // Every cell holding 10 units or more that no agent covers shows as a
    // grey pixel on screen (the faintest levels round to white).
    int marked = 0, shown = 0;
    const auto& w = form->World();
    // The panel's client area shows the layers' first 400 x 400 pixels.
    for (int row = 0; row < 400; ++row) {
      for (int col = 0; col < 400; ++col) {
        if (ChemicalAt(*form, col, row) < 10 || form->Layers().AgentLayer().ColorAt(col, row) != torvella::clWhite ||
            w.Cells[col][row].IsCenter())
          continue;
        ++marked;
        shown += ScreenPixelAtClient(screen, *form, col, row) != 0xFFFFFFu;
      }
    }
    QVERIFY(marked > 200);
    QCOMPARE(shown, marked);
  }

  void ScreenShowsTheComposedLayers() {
    TQuietForm form;
    Prepare(form, 4);
    // Run on the timer, with its frames, then stop and let the last paint in.
    Control<TStepTimer>(*form, "Timer1")->start();
    QTRY_VERIFY_WITH_TIMEOUT(form->World().StepCount > 50, 10000);
    Control<TStepTimer>(*form, "Timer1")->stop();
    Settle();
    auto compare = [&] {
      const QImage screen = Screen(*form);
      const torvella::TRasterImage composed = form->Layers().ComposedPicture();
      int differing = 0;
      for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
          differing += ScreenPixelAtClient(screen, *form, x, y) != (composed.Row(y)[x] & 0xFFFFFFu);
        }
      }
      return differing;
    };
    QCOMPARE(compare(), 0);
    // A right drag repaints just the cells it resets, yet the screen still
    // matches the layers everywhere.
    const TPainter mouse{form};
    mouse.Press(Qt::RightButton, 10, 10);
    for (int x = 12; x < 300; x += 7) mouse.Move(x, x / 2 + 20);
    mouse.Release(Qt::RightButton, 300, 170);
    Settle();
    QCOMPARE(compare(), 0);
    // So does one step while stopped.
    Control<QPushButton>(*form, "B_oneStep")->click();
    Settle();
    QCOMPARE(compare(), 0);
  }
};

std::unique_ptr<QObject> MakePaintingTest() { return std::make_unique<TPaintingTest>(); }

#include "painting_test.moc"
