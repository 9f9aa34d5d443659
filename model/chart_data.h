#pragma once
#include <functional>
#include <vector>

#include "canvas.h"

namespace torvella {

// What a chart stores between two clears: pen moves and line segments in
// data units, each with the layer, colour and pen current when it was
// stored. A widget only draws this; the bookkeeping and the moments the
// chart repaints itself live here, free of any window.
class TChartData {
 public:
  enum class TItemKind { PenMove, Segment };
  struct TItem {
    TItemKind Kind = TItemKind::Segment;
    int Layer = 1;
    TColor Color = clBlack;
    int LineWidth = 1;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  };

  // One scale's range. Setting either end repaints the chart.
  class TScaleProps {
   public:
    double RangeLow() const { return low_; }
    double RangeHigh() const { return high_; }
    void SetRangeLow(double v);
    void SetRangeHigh(double v);
    bool Visible = true;

   private:
    friend class TChartData;
    TChartData* owner_ = nullptr;
    double low_ = 0.0;
    double high_ = 1.0;
  };

  // Items are reserved in blocks of this many.
  static constexpr int kAllocSize = 1000;

  TChartData();
  TChartData(const TChartData&) = delete;
  TChartData& operator=(const TChartData&) = delete;

  void ClearData() { items_.clear(); }
  void PenMoveTo(double x, double y);
  void AddSegment(double x1, double y1, double x2, double y2);
  // Layer 1 or 2 becomes current and the chart repaints; other values are
  // ignored.
  void SelectLayer(int layer);
  TColor DataColor = clBlack;
  int LineWidth = 1;

  TScaleProps Scale1X, Scale1Y, Scale2X, Scale2Y;

  int CurrentLayer() const { return layer_; }
  const std::vector<TItem>& Items() const { return items_; }
  int RepaintCount() const { return repaints_; }

  // Called at every point where the chart repaints itself.
  std::function<void()> OnRepaint;

 private:
  void Repaint();

  std::vector<TItem> items_;
  int layer_ = 1;
  int repaints_ = 0;
};

// The program's use of the chart: a 1000-step x window that moves on every
// 999 steps and a y top that only grows, plotting one red segment per step.
void ResetChart(TChartData& chart, int stepCount);
void PlotMarked(TChartData& chart, int stepCount, int count, double lastMarked);
// ClearData, then a pen move to (0, 0): how every set-up leaves the chart.
void ClearChart(TChartData& chart);

}  // namespace torvella
