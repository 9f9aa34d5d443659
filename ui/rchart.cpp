/*
 * Draws a chart in two layers: a background of frame, scales and caption, and a picture that
 * starts as a copy of it and has the data's segments plotted on top. RepaintFromData brings the
 * picture up to date and asks for a paint of what changed; paintEvent then shows it, rendering
 * first only when no such repaint is pending. backgroundKey_ tells when the background has to be
 * made again, and renderedCount_ how far into the item list the picture has got, so that appended
 * items can be added without starting over.
 */
#include "rchart.h"

#include <QPaintEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cstring>

#include "design_font.h"

namespace {

constexpr int kMajorTick = 5;   // pixels outside the frame
constexpr int kMinorTick = 3;
constexpr int kLabelGap = 2;    // between a tick's end and its label
constexpr int kCaptionRise = 16;  // caption top above the plot area's top
constexpr int kMinTicks = 3;
// Labelled ticks at least this far apart, so that labels never touch.
constexpr int kMinLabelSpacingX = 70, kMinLabelSpacingY = 30;
constexpr int kScaleFontPixels = 11;

// The image borrows the raster's pixels rather than copying them: painting on it writes into the
// raster, and a Reset of the raster calls for a new view.
QImage ViewOf(torvella::TRasterImage& raster) {
  if (raster.Width() == 0 || raster.Height() == 0) return {};
  return QImage(reinterpret_cast<uchar*>(raster.Row(0)), raster.Width(), raster.Height(), raster.Width() * 4,
                QImage::Format_RGB32);
}

}  // namespace

TRChart::TRChart(QWidget* parent) : QWidget(parent), scaleFont_(DesignFont(kScaleFontPixels)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TRChart::SetData(const torvella::TChartData* data) {
  data_ = data;
  itemLimit_ = kAllItems;
  renderedCount_ = 0;
  backgroundKey_ = {};
  repaintPending_ = false;
  update();
}

// The caption is not part of the background key, so the key is cleared to have the background
// drawn again. Dropping the pending flag makes the next paint render instead of showing the old
// picture.
void TRChart::SetCaption(const QString& caption) {
  caption_ = caption;
  backgroundKey_ = {};
  repaintPending_ = false;
  update();
}

torvella::TPlotArea TRChart::PlotArea() const {
  return {kLRim, kTRim, width() - kRRim, height() - kBRim};
}

TRChart::TBackgroundKey TRChart::CurrentKey() const {
  TBackgroundKey key;
  key.Width = width();
  key.Height = height();
  if (data_) {
    key.XLow = data_->Scale1X.RangeLow();
    key.XHigh = data_->Scale1X.RangeHigh();
    key.YLow = data_->Scale1Y.RangeLow();
    key.YHigh = data_->Scale1Y.RangeHigh();
  } else {
    key.XHigh = key.YHigh = 1;
  }
  return key;
}

void TRChart::RenderBackground(const TBackgroundKey& key) {
  background_.Reset(key.Width, key.Height);
  backgroundView_ = ViewOf(background_);
  picture_.Reset(key.Width, key.Height);
  pictureView_ = ViewOf(picture_);
  backgroundKey_ = key;
  // The high-resolution background shows the same key, so it is dropped here; HiResPicture makes
  // it again when it is next needed.
  hiResBackground_ = QImage();
  if (backgroundView_.isNull()) return;
  QPainter p(&backgroundView_);
  PaintBackground(p, key);
}

void TRChart::PaintBackground(QPainter& p, const TBackgroundKey& key) const {
  const torvella::TPlotArea a = PlotArea();
  p.fillRect(QRect(0, 0, key.Width, key.Height), palette().color(QPalette::Window));
  // Left and Right are both pixels of the frame, so the fill takes one more than Width(); drawRect
  // itself puts its right edge at Left + Width().
  p.fillRect(QRect(a.Left, a.Top, a.Width() + 1, a.Height() + 1), Qt::white);
  p.setPen(QPen(Qt::black, 0));
  p.drawRect(a.Left, a.Top, a.Width(), a.Height());

  p.setFont(font());
  p.drawText(QRect(0, a.Top - kCaptionRise, a.Right + 1, kCaptionRise), Qt::AlignRight | Qt::AlignTop, caption_);

  p.setFont(scaleFont_);
  const QFontMetrics metrics(scaleFont_);
  // An area 420 pixels wide asks for at most 420 / 70 = 6 ticks; one 140 wide would get 2, but the
  // maximum is never let below kMinTicks.
  const auto xt = torvella::ChooseTicks(key.XLow, key.XHigh, kMinTicks, std::max(kMinTicks, a.Width() / kMinLabelSpacingX));
  const auto yt = torvella::ChooseTicks(key.YLow, key.YHigh, kMinTicks, std::max(kMinTicks, a.Height() / kMinLabelSpacingY));
  auto forEachMinor = [](const torvella::TTicks& t, double low, double high, auto&& tick) {
    // Starting at -1 covers the minor ticks before the first labelled one: with First 10, Step 10
    // and Minor 5, k = -1 gives 2, 4, 6 and 8. Those outside the range are dropped.
    for (int k = -1; k < t.Count; ++k) {
      for (int j = 1; j < t.Minor; ++j) {
        const double v = t.First + (k + static_cast<double>(j) / t.Minor) * t.Step;
        if (v >= low && v <= high) tick(v);
      }
    }
  };
  // x scale along the bottom.
  forEachMinor(xt, key.XLow, key.XHigh, [&](double v) {
    const int x = torvella::DataToPixelX(v, key.XLow, key.XHigh, a);
    p.drawLine(x, a.Bottom + 1, x, a.Bottom + kMinorTick);
  });
  for (int k = 0; k < xt.Count; ++k) {
    const double v = xt.Value(k);
    const int x = torvella::DataToPixelX(v, key.XLow, key.XHigh, a);
    p.drawLine(x, a.Bottom + 1, x, a.Bottom + kMajorTick);
    const QString label = QString::fromStdString(torvella::TickLabel(v, xt.Decimals));
    const int w = metrics.horizontalAdvance(label);
    // The box reaches one label's width to each side of the tick, so centring in it puts the
    // middle of the text at x.
    p.drawText(QRect(x - w, a.Bottom + kMajorTick + kLabelGap, 2 * w, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
               label);
  }
  // y scale along the left.
  forEachMinor(yt, key.YLow, key.YHigh, [&](double v) {
    const int y = torvella::DataToPixelY(v, key.YLow, key.YHigh, a);
    p.drawLine(a.Left - kMinorTick, y, a.Left - 1, y);
  });
  for (int k = 0; k < yt.Count; ++k) {
    const double v = yt.Value(k);
    const int y = torvella::DataToPixelY(v, key.YLow, key.YHigh, a);
    p.drawLine(a.Left - kMajorTick, y, a.Left - 1, y);
    const QString label = QString::fromStdString(torvella::TickLabel(v, yt.Decimals));
    const int right = a.Left - kMajorTick - kLabelGap;
    p.drawText(QRect(0, y - metrics.height(), right, 2 * metrics.height()), Qt::AlignRight | Qt::AlignVCenter, label);
  }
}

namespace {

bool SameItem(const torvella::TChartData::TItem& a, const torvella::TChartData::TItem& b) {
  return a.Kind == b.Kind && a.Layer == b.Layer && a.Color == b.Color && a.LineWidth == b.LineWidth && a.X1 == b.X1 &&
         a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2;
}

QRect ToQRect(const torvella::TRect& r) {
  return r.Empty() ? QRect() : QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

}  // namespace

std::size_t TRChart::ShownItems() const {
  return data_ ? std::min(data_->Items().size(), itemLimit_) : 0;
}

// Compares only the count and the two end items. With 100 items rendered, a list of 130 whose
// items 0 and 99 are unchanged passes, and just 100 to 129 are then drawn. The count is tested
// first, so the list is long enough by the time it is indexed.
bool TRChart::ItemsExtendRendered() const {
  if (!data_ || renderedCount_ == 0) return false;
  const auto& items = data_->Items();
  // Every clear is followed by a range change, which repaints at once, so a
  // list cleared and refilled past the old length between two renders
  // would also have to repeat the old first and last items exactly.
  return ShownItems() >= renderedCount_ && SameItem(items.front(), firstRendered_) &&
         SameItem(items[renderedCount_ - 1], lastRendered_);
}

// Returns the rectangle the new segments touched, empty when there were none. Items of other kinds
// are skipped yet still counted in renderedCount_, which has to stay an index into the list.
QRect TRChart::DrawItems(std::size_t from) {
  const torvella::TPlotArea a = PlotArea();
  const auto& items = data_->Items();
  torvella::TRect changed;
  const std::size_t shown = ShownItems();
  for (std::size_t i = from; i < shown; ++i) {
    const auto& item = items[i];
    if (item.Kind != torvella::TChartData::TItemKind::Segment) continue;
    const auto& sx = item.Layer == 2 ? data_->Scale2X : data_->Scale1X;
    const auto& sy = item.Layer == 2 ? data_->Scale2Y : data_->Scale1Y;
    changed.Unite(torvella::PlotSegment(picture_, a, torvella::DataToPixelX(item.X1, sx.RangeLow(), sx.RangeHigh(), a),
                                        torvella::DataToPixelY(item.Y1, sy.RangeLow(), sy.RangeHigh(), a),
                                        torvella::DataToPixelX(item.X2, sx.RangeLow(), sx.RangeHigh(), a),
                                        torvella::DataToPixelY(item.Y2, sy.RangeLow(), sy.RangeHigh(), a),
                                        torvella::ToPixel(item.Color)));
  }
  renderedCount_ = shown;
  if (shown > 0) {
    firstRendered_ = items.front();
    lastRendered_ = items[shown - 1];
  }
  return ToQRect(changed);
}

// Returns the part of the widget that changed, by one of three ways: everything, when the key or
// size differs; the new items alone, when the list extends what was rendered; otherwise the plot
// area, restored from the background and drawn again. An unchanged, non-empty list takes the
// second way and returns an empty rectangle.
QRect TRChart::RenderPicture() {
  ++renderCount_;
  const TBackgroundKey key = CurrentKey();
  const torvella::TPlotArea a = PlotArea();
  const QRect plotRect(a.Left, a.Top, a.Width() + 1, a.Height() + 1);
  if (!(key == backgroundKey_) || picture_.Width() != key.Width || picture_.Height() != key.Height) {
    RenderBackground(key);
    renderedCount_ = 0;
    if (picture_.Width() == 0 || picture_.Height() == 0) return rect();
    std::memcpy(picture_.Row(0), background_.Row(0), background_.Pixels().size() * 4);
    if (data_) DrawItems(0);
    return rect();
  }
  if (ItemsExtendRendered()) return DrawItems(renderedCount_);
  // Items only ever land inside the frame: restore just that part.
  const int left = std::max(a.Left, 0), right = std::min(a.Right + 1, picture_.Width());
  // The bounds are clamped to the picture, since in a small widget the rims can push the plot area
  // partly outside it or leave it no width.
  for (int y = std::max(a.Top, 0); y <= std::min(a.Bottom, picture_.Height() - 1); ++y) {
    if (right > left) std::memcpy(picture_.Row(y) + left, background_.Row(y) + left, (right - left) * 4);
  }
  renderedCount_ = 0;
  if (data_) DrawItems(0);
  return plotRect;
}

// The limit stays in force after this call, so a later paint that renders by itself still stops at
// itemCount even if the list has grown since.
void TRChart::RepaintFromData(std::size_t itemCount) {
  itemLimit_ = itemCount;
  const QRect changed = RenderPicture();
  if (changed.isEmpty()) return;  // the screen already shows this picture
  repaintPending_ = true;
  update(changed);
}

void TRChart::paintEvent(QPaintEvent* event) {
  // A paint we did not ask for (uncovered, restored, first shown) draws the
  // stored items anew; one that follows RepaintFromData shows the picture
  // of that repaint.
  if (!repaintPending_) RenderPicture();
  repaintPending_ = false;
  QPainter painter(this);
  const qreal ratio = devicePixelRatioF();
  if (ratio > 1 && !pictureView_.isNull()) {
    painter.drawImage(event->rect(), HiResPicture(event->rect(), ratio));
    return;
  }
  painter.drawImage(event->rect().topLeft(), pictureView_, event->rect());
}

QImage TRChart::HiResPicture(const QRect& area, qreal ratio) {
  // The scales, frame and caption are drawn at the screen's resolution, so
  // that text stays sharp; the data's pixels, rasterised on the chart's own
  // grid, are shown as blocks, as at 1x only larger.
  if (hiResBackground_.isNull() || hiResBackground_.devicePixelRatio() != ratio) {
    hiResBackground_ = QImage(QSize(qCeil(width() * ratio), qCeil(height() * ratio)), QImage::Format_RGB32);
    hiResBackground_.setDevicePixelRatio(ratio);
    QPainter p(&hiResBackground_);
    PaintBackground(p, backgroundKey_);
  }
  // Rounded outwards to whole device pixels, so that none partly covered is missed: at ratio 1.5,
  // columns 3 to 5 become 4 to 8.
  const QRect device(QPoint(qFloor(area.left() * ratio), qFloor(area.top() * ratio)),
                     QPoint(qCeil((area.right() + 1) * ratio) - 1, qCeil((area.bottom() + 1) * ratio) - 1));
  const QRect inside = device & hiResBackground_.rect();
  QImage out(device.size(), QImage::Format_RGB32);
  out.fill(palette().color(QPalette::Window));
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    // Truncation finds the chart row under a device row: at ratio 1.5, rows 0 and 1 both show row
    // 0, and row 2 shows row 1.
    const int ly = std::min(static_cast<int>(y / ratio), picture_.Height() - 1);
    const std::uint32_t* pic = picture_.Row(ly);
    const std::uint32_t* bg = background_.Row(ly);
    const auto* hi = reinterpret_cast<const std::uint32_t*>(hiResBackground_.constScanLine(y));
    auto* o = reinterpret_cast<std::uint32_t*>(out.scanLine(y - device.top()));
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const int lx = std::min(static_cast<int>(x / ratio), picture_.Width() - 1);
      // A pixel that differs from the plain background is taken as data and shown as a block;
      // elsewhere the sharp background shows through. The top byte is set because Format_RGB32
      // expects it to be 0xFF.
      o[x - device.left()] = pic[lx] != bg[lx] ? (pic[lx] | 0xFF000000u) : hi[x];
    }
  }
  out.setDevicePixelRatio(ratio);
  return out;
}

// A picture still waiting to be shown has the old size; without the flag, the next paint renders
// at the new one.
void TRChart::resizeEvent(QResizeEvent* event) {
  repaintPending_ = false;
  QWidget::resizeEvent(event);
}

// Font and palette go into the background but not into its key, so a change of either has to clear
// the key by hand.
void TRChart::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    backgroundKey_ = {};
    repaintPending_ = false;
  }
  QWidget::changeEvent(event);
}
