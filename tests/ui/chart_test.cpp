// The marked-cells chart as the window shows it: the empty chart at start,
// the repaint points of a step, the picture lagging one segment behind,
// a window-system repaint, and the clear at the 1000th step.
#include <QPushButton>
#include <QTest>

#include "suites.h"
#include "ui/rchart.h"
#include "ui_test_support.h"

namespace {

constexpr std::uint32_t kRed = 0xFF0000u;  // clRed as the screen holds it

int RedPixels(const QImage& image, QRect area = {}) {
  if (area.isNull()) area = image.rect();
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += (image.pixel(x, y) & 0xFFFFFFu) == kRed;
  }
  return n;
}

}  // namespace

class TChartTest : public QObject {
  Q_OBJECT

 private slots:
  void StartsEmptyWithTheDesignedScales() {
    TQuietForm form;
    const auto& chart = form->Layers().Chart();
    QCOMPARE(chart.Scale1X.RangeLow(), 0.0);
    QCOMPARE(chart.Scale1X.RangeHigh(), 1000.0);
    QCOMPARE(chart.Scale1Y.RangeLow(), 0.0);
    QCOMPARE(chart.Scale1Y.RangeHigh(), 1.0);
    const QImage& picture = Control<TRChart>(*form, "RChart1")->Picture();
    QCOMPARE(picture.size(), QSize(721, 249));
    QCOMPARE(RedPixels(picture), 0);
    // Frame corners black, the plot area white inside, the surround the
    // window's face colour.
    for (QPoint corner : {QPoint(50, 20), QPoint(701, 20), QPoint(50, 209), QPoint(701, 209)}) {
      QCOMPARE(picture.pixel(corner) & 0xFFFFFFu, 0x000000u);
    }
    QCOMPARE(picture.pixel(51, 21) & 0xFFFFFFu, 0xFFFFFFu);
    QCOMPARE(picture.pixel(700, 208) & 0xFFFFFFu, 0xFFFFFFu);
    QCOMPARE(picture.pixelColor(3, 3), Control<TRChart>(*form, "RChart1")->palette().color(QPalette::Window));
  }

  void RepaintsExactlyAtTheDataRepaintPoints() {
    TQuietForm form;
    const auto& chart = form->Layers().Chart();
    for (int step = 0; step < 30; ++step) {
      const int renders = Control<TRChart>(*form, "RChart1")->RenderCount();
      const int repaints = chart.RepaintCount();
      Control<QPushButton>(*form, "B_oneStep")->click();
      const int stepRepaints = chart.RepaintCount() - repaints;
      QCOMPARE(Control<TRChart>(*form, "RChart1")->RenderCount() - renders, stepRepaints);
      // Two for a new x window, one for a higher y top, one for the layer.
      if (step == 0) QCOMPARE(stepRepaints, 4);
      QVERIFY(stepRepaints >= 1 && stepRepaints <= 4);
    }
  }

  void ShowsTheNewestSegmentOnlyFromTheNextRepaint() {
    TQuietForm form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Form.get()));
    Settle();
    const QRect chartOnScreen = Control<TRChart>(*form, "RChart1")->geometry();
    // The first step counts 0 marked cells, so the y top becomes 0 + 100,
    // and stores (-1, 0) to (0, 0): on screen the single pixel at the plot
    // area's bottom-left corner, once a repaint draws it.
    Control<QPushButton>(*form, "B_oneStep")->click();
    QCOMPARE(form->Layers().Chart().Scale1Y.RangeHigh(), 100.0);
    Settle();
    QCOMPARE(RedPixels(Control<TRChart>(*form, "RChart1")->Picture()), 0);
    QCOMPARE(RedPixels(Screen(*form), chartOnScreen), 0);
    // A repaint the window system asks for draws every stored item.
    Control<TRChart>(*form, "RChart1")->repaint();
    const QImage screen = Screen(*form);
    QCOMPARE(RedPixels(screen, chartOnScreen), 1);
    QCOMPARE(screen.pixel(chartOnScreen.topLeft() + QPoint(50, 209)) & 0xFFFFFFu, kRed);
    // The next step's repaint shows the first segment, not its own.
    Control<QPushButton>(*form, "B_oneStep")->click();
    Settle();
    QCOMPARE(RedPixels(Control<TRChart>(*form, "RChart1")->Picture()), 1);
    QCOMPARE(RedPixels(Screen(*form), chartOnScreen), 1);
  }

  void ClearsAndMovesTheWindowAtTheThousandthStep() {
    TQuietForm form;
    for (int i = 0; i < 999; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    const auto& chart = form->Layers().Chart();
    QCOMPARE(chart.Scale1X.RangeLow(), 0.0);
    QVERIFY(RedPixels(Control<TRChart>(*form, "RChart1")->Picture()) > 0);
    QCOMPARE(static_cast<int>(chart.Items().size()), 1000);
    const double yTop = chart.Scale1Y.RangeHigh();
    Control<QPushButton>(*form, "B_oneStep")->click();  // runs with StepCount 999
    QCOMPARE(chart.Scale1X.RangeLow(), 999.0);
    QCOMPARE(chart.Scale1X.RangeHigh(), 1999.0);
    QVERIFY(chart.Scale1Y.RangeHigh() >= yTop);
    QCOMPARE(static_cast<int>(chart.Items().size()), 2);
    const auto& segment = chart.Items().back();
    QCOMPARE(segment.X1, 998.0);
    QCOMPARE(segment.X2, 999.0);
    // The repaints of that step came after the clear: an empty plot.
    QCOMPARE(RedPixels(Control<TRChart>(*form, "RChart1")->Picture()), 0);
  }
};

std::unique_ptr<QObject> MakeChartTest() { return std::make_unique<TChartTest>(); }

#include "chart_test.moc"
