/*
 * Stores pen moves and line segments for a chart and reports when it should be drawn again.
 * Storing or clearing items is silent, while the scale setters and an accepted layer choice go
 * through Repaint, which counts the call and then runs OnRepaint.
 */
#include "chart_data.h"

namespace torvella {

void TChartData::TScaleProps::SetRangeLow(double v) {
  low_ = v;
  if (owner_) owner_->Repaint();
}

void TChartData::TScaleProps::SetRangeHigh(double v) {
  high_ = v;
  if (owner_) owner_->Repaint();
}

TChartData::TChartData() {
  // The scales keep a raw pointer back to this chart, so it must stay at one address.
  for (TScaleProps* s : {&Scale1X, &Scale1Y, &Scale2X, &Scale2Y}) s->owner_ = this;
  Scale2X.Visible = Scale2Y.Visible = false;
  items_.reserve(kAllocSize);
}

void TChartData::PenMoveTo(double x, double y) {
  items_.push_back({TItemKind::PenMove, layer_, DataColor, LineWidth, x, y, x, y});
}

void TChartData::AddSegment(double x1, double y1, double x2, double y2) {
  items_.push_back({TItemKind::Segment, layer_, DataColor, LineWidth, x1, y1, x2, y2});
}

void TChartData::SelectLayer(int layer) {
  if (layer != 1 && layer != 2) return;
  layer_ = layer;
  Repaint();
}

void TChartData::Repaint() {
  ++repaints_;
  if (OnRepaint) OnRepaint();
}

void ClearChart(TChartData& chart) {
  chart.ClearData();
  chart.PenMoveTo(0, 0);
}

void ResetChart(TChartData& chart, int stepCount) {
  ClearChart(chart);
  chart.Scale1X.SetRangeLow(stepCount);
  chart.Scale1X.SetRangeHigh(static_cast<double>(stepCount) + 1000);
}

void PlotMarked(TChartData& chart, int stepCount, int count, double lastMarked) {
  // Step 0 qualifies too; at 1998 the old items go and x spans 1998 to 2998.
  if (stepCount % 999 == 0) ResetChart(chart, stepCount);
  // With count 60 and a top of 100, 110 exceeds it and the top becomes 160.
  if (static_cast<double>(count) + 50 > chart.Scale1Y.RangeHigh()) {
    chart.Scale1Y.SetRangeHigh(static_cast<double>(count) + 100);
  }
  chart.SelectLayer(1);
  chart.DataColor = clRed;
  chart.AddSegment(static_cast<double>(stepCount) - 1, lastMarked, stepCount, count);
}

}  // namespace torvella
