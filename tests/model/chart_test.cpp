/*
 * Drives the chart model as a run does and checks its axis ranges, stored items and repaints.
 * TChartRun holds what a run carries from step to step: the chart, the last count and the step
 * number. Its constructor clears the chart and sets the x window, and each Plot joins the previous
 * count to the new one, so counts must be plotted in step order. Items are read back directly,
 * while repaints are counted through the OnRepaint callback.
 */
#include <gtest/gtest.h>

#include "model/chart_data.h"

namespace torvella {
namespace {

using TItemKind = TChartData::TItemKind;

TEST(Chart, StartsEmptyOnLayerOneWithUnitRanges) {
  TChartData c;
  EXPECT_TRUE(c.Items().empty());
  EXPECT_EQ(c.CurrentLayer(), 1);
  EXPECT_EQ(c.Scale1X.RangeLow(), 0);
  EXPECT_EQ(c.Scale1X.RangeHigh(), 1);
  EXPECT_EQ(c.Scale1Y.RangeHigh(), 1);
  EXPECT_FALSE(c.Scale2X.Visible);
}

TEST(Chart, RepaintsOnlyOnRangesAndLayerSelection) {
  TChartData c;
  int repaints = 0;
  c.OnRepaint = [&] { ++repaints; };
  c.ClearData();
  c.PenMoveTo(0, 0);
  c.AddSegment(0, 0, 1, 1);
  c.DataColor = clRed;
  EXPECT_EQ(repaints, 0);
  // The low end is 0 already, yet setting it again is one of the three repaints.
  c.Scale1X.SetRangeLow(0);
  c.Scale1Y.SetRangeHigh(10);
  c.SelectLayer(2);
  EXPECT_EQ(repaints, 3);
  EXPECT_EQ(c.CurrentLayer(), 2);
  c.SelectLayer(3);  // ignored
  EXPECT_EQ(c.CurrentLayer(), 2);
  EXPECT_EQ(repaints, 3);
  c.AddSegment(1, 1, 2, 2);
  EXPECT_EQ(c.Items().back().Layer, 2);
  EXPECT_EQ(c.Items().back().Color, clRed);
  EXPECT_EQ(c.RepaintCount(), 3);
}

// The world's chart calls over a run: a clear and a pen move at set-up, the
// x window at StepCount 0, then one PlotMarked per step.
struct TChartRun {
  TChartData chart;
  double last = 0;
  int step = 0;
  TChartRun() {
    ClearChart(chart);
    ResetChart(chart, 0);
  }
  void Plot(int count) {
    // PlotMarked needs the old value as the segment's start, so last is overwritten only
    // afterwards.
    PlotMarked(chart, step, count, last);
    last = count;
    ++step;
  }
};

TEST(Chart, FirstStepRaisesTheTopAndStoresTheSegmentWithoutShowingIt) {
  TChartRun run;
  EXPECT_EQ(run.chart.Scale1X.RangeLow(), 0);
  EXPECT_EQ(run.chart.Scale1X.RangeHigh(), 1000);
  EXPECT_EQ(run.chart.Scale1Y.RangeHigh(), 1);
  std::vector<int> repaintItems;
  // Notes the item count at each repaint: 1 is the pen move alone, 2 would mean the segment was
  // already stored.
  run.chart.OnRepaint = [&] { repaintItems.push_back(static_cast<int>(run.chart.Items().size())); };
  run.Plot(120);
  // Step 0 resets the window (two repaints), raises the top, selects layer
  // 1; every repaint comes before the segment is stored.
  EXPECT_EQ(repaintItems, (std::vector<int>{1, 1, 1, 1}));
  // 120 + 50 is above the old top of 1, so the top becomes 120 + 100.
  EXPECT_EQ(run.chart.Scale1Y.RangeHigh(), 220);
  ASSERT_EQ(run.chart.Items().size(), 2u);
  const auto& seg = run.chart.Items()[1];
  EXPECT_EQ(seg.Kind, TItemKind::Segment);
  EXPECT_EQ(seg.X1, -1);
  EXPECT_EQ(seg.Y1, 0);
  EXPECT_EQ(seg.X2, 0);
  EXPECT_EQ(seg.Y2, 120);
  EXPECT_EQ(seg.Color, clRed);
  EXPECT_EQ(run.chart.Items()[0].Kind, TItemKind::PenMove);
}

TEST(Chart, TopGrowsOnlyWhenACountComesWithinFifty) {
  TChartRun run;
  run.Plot(100);  // top 200
  run.Plot(150);  // 150 + 50 is not above 200
  EXPECT_EQ(run.chart.Scale1Y.RangeHigh(), 200);
  // 151 + 50 = 201 passes 200, so the top moves to 151 + 100 = 251.
  run.Plot(151);
  EXPECT_EQ(run.chart.Scale1Y.RangeHigh(), 251);
  run.Plot(3);
  EXPECT_EQ(run.chart.Scale1Y.RangeHigh(), 251);
  int repaints = 0;
  run.chart.OnRepaint = [&] { ++repaints; };
  run.Plot(5);
  EXPECT_EQ(repaints, 1);  // just the layer selection
}

TEST(Chart, XWindowMovesEvery999StepsAndNeverHoldsMoreThan1000Items) {
  TChartRun run;
  std::size_t most = 0;
  for (int s = 0; s < 999; ++s) {
    run.Plot(s % 7);
    most = std::max(most, run.chart.Items().size());
  }
  // The pen move and 999 segments make exactly 1000.
  EXPECT_EQ(run.chart.Items().size(), 1000u);
  EXPECT_EQ(run.chart.Scale1X.RangeLow(), 0);
  EXPECT_EQ(run.chart.Items().back().X2, 998);
  run.Plot(42);  // StepCount 999
  EXPECT_EQ(run.chart.Scale1X.RangeLow(), 999);
  EXPECT_EQ(run.chart.Scale1X.RangeHigh(), 1999);
  ASSERT_EQ(run.chart.Items().size(), 2u);
  // The old segments are gone, but the new one still starts at the previous step and its count.
  EXPECT_EQ(run.chart.Items()[1].X1, 998);
  EXPECT_EQ(run.chart.Items()[1].Y1, 998 % 7);
  EXPECT_EQ(run.chart.Items()[1].X2, 999);
  for (int s = 0; s < 3000; ++s) {
    run.Plot(1);
    most = std::max(most, run.chart.Items().size());
  }
  EXPECT_EQ(most, 1000u);
  // The last step plotted is 3999, and the latest multiple of 999 up to it is 4 * 999 = 3996.
  EXPECT_EQ(run.chart.Scale1X.RangeLow(), 3996);
}

TEST(Chart, NewSetupKeepsTheTop) {
  TChartRun run;
  run.Plot(900);
  for (int s = 0; s < 10; ++s) run.Plot(10);
  ClearChart(run.chart);
  ResetChart(run.chart, 0);
  EXPECT_EQ(run.chart.Scale1X.RangeLow(), 0);
  EXPECT_EQ(run.chart.Scale1X.RangeHigh(), 1000);
  // The first count set 900 + 100; neither the small counts nor the new set-up lowers it.
  EXPECT_EQ(run.chart.Scale1Y.RangeHigh(), 1000);
  EXPECT_EQ(run.chart.Items().size(), 1u);
}

}  // namespace
}  // namespace torvella
