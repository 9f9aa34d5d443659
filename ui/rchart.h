#pragma once
#include <QImage>
#include <QWidget>

class QPainter;

#include "model/chart_geometry.h"
#include "model/chart_data.h"

// RChart1: draws a chart's stored items against its two primary scales.
// The chart data decides when it repaints; each such repaint renders the
// whole chart off-screen at once and the screen is then updated from that
// picture in one piece. A repaint the window system asks for renders the
// stored items anew.
class TRChart : public QWidget {
  Q_OBJECT

 public:
  // Distances from the control's edges to the plot area.
  static constexpr int kLRim = 50, kRRim = 20, kTRim = 20, kBRim = 40;

  explicit TRChart(QWidget* parent = nullptr);

  void SetData(const torvella::TChartData* data);
  void SetCaption(const QString& caption);
  QString Caption() const { return caption_; }

  // The chart repaints itself now from its data: called at the data's
  // repaint points. A window that runs many steps before it shows a frame
  // repaints once, naming how many items the data held at its last repaint
  // point, and gets the picture step-by-step repaints would have left.
  void RepaintFromData(std::size_t itemCount = kAllItems);
  static constexpr std::size_t kAllItems = static_cast<std::size_t>(-1);

  torvella::TPlotArea PlotArea() const;
  // The picture of the latest repaint.
  const QImage& Picture() const { return pictureView_; }
  int RenderCount() const { return renderCount_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Everything that does not depend on the items: surround, plot area,
  // frame, caption and scales.
  struct TBackgroundKey {
    int Width = -1, Height = -1;
    double XLow = 0, XHigh = 0, YLow = 0, YHigh = 0;
    friend bool operator==(const TBackgroundKey&, const TBackgroundKey&) = default;
  };
  TBackgroundKey CurrentKey() const;
  void RenderBackground(const TBackgroundKey& key);
  void PaintBackground(QPainter& painter, const TBackgroundKey& key) const;
  // The picture for a screen of the given device pixel ratio.
  QImage HiResPicture(const QRect& area, qreal ratio);
  // Renders the picture and returns the part of the control that changed.
  QRect RenderPicture();
  // Whether the items drawn last time still lead the stored list, so that
  // drawing only the newer ones gives the same picture as drawing all.
  bool ItemsExtendRendered() const;
  QRect DrawItems(std::size_t from);

  const torvella::TChartData* data_ = nullptr;
  QString caption_;
  QFont scaleFont_;
  TBackgroundKey backgroundKey_;
  torvella::TRasterImage background_, picture_;
  QImage backgroundView_, pictureView_;  // share the rasters' pixels
  QImage hiResBackground_;  // the background at the screen's resolution
  // What the picture holds: the first and the last item drawn, and how many.
  std::size_t renderedCount_ = 0;
  torvella::TChartData::TItem firstRendered_, lastRendered_;
  bool repaintPending_ = false;
  int renderCount_ = 0;
  std::size_t itemLimit_ = kAllItems;  // items drawn: the first this many
  std::size_t ShownItems() const;
};
