#include "rchart.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "design_font.h"

namespace {

constexpr int kMajorTick = 5;   // pixels outside the frame
constexpr int kMinorTick = 3;
constexpr int kLabelGap = 2;    // between a tick's end and its label
constexpr int kCaptionRise = 16;  // caption top above the plot area's top
constexpr int kMinTicks = 3;
constexpr int kScaleFontPixels = 11;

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
  repaintPending_ = false;
  update();
}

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
  if (backgroundView_.isNull()) return;

  const torvella::TPlotArea a = PlotArea();
  QPainter p(&backgroundView_);
  p.fillRect(backgroundView_.rect(), palette().color(QPalette::Window));
  p.fillRect(QRect(a.Left, a.Top, a.Width() + 1, a.Height() + 1), Qt::white);
  p.setPen(QPen(Qt::black, 0));
  p.drawRect(a.Left, a.Top, a.Width(), a.Height());

  p.setFont(font());
  p.drawText(QRect(0, a.Top - kCaptionRise, a.Right + 1, kCaptionRise), Qt::AlignRight | Qt::AlignTop, caption_);

  p.setFont(scaleFont_);
  const QFontMetrics metrics(scaleFont_);
  const auto xt = torvella::ChooseTicks(key.XLow, key.XHigh, kMinTicks);
  const auto yt = torvella::ChooseTicks(key.YLow, key.YHigh, kMinTicks);
  auto forEachMinor = [](const torvella::TTicks& t, double low, double high, auto&& tick) {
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

bool TRChart::RenderPicture() {
  ++renderCount_;
  const TBackgroundKey key = CurrentKey();
  const bool full = !(key == backgroundKey_) || picture_.Width() != key.Width || picture_.Height() != key.Height;
  const torvella::TPlotArea a = PlotArea();
  if (full) {
    RenderBackground(key);
    if (picture_.Width() == 0 || picture_.Height() == 0) return true;
    std::memcpy(picture_.Row(0), background_.Row(0), background_.Pixels().size() * 4);
  } else {
    // Items only ever land inside the frame: restore just that part.
    const int left = std::max(a.Left, 0), right = std::min(a.Right + 1, picture_.Width());
    for (int y = std::max(a.Top, 0); y <= std::min(a.Bottom, picture_.Height() - 1); ++y) {
      if (right > left) std::memcpy(picture_.Row(y) + left, background_.Row(y) + left, (right - left) * 4);
    }
  }
  if (!data_) return full;
  for (const auto& item : data_->Items()) {
    if (item.Kind != torvella::TChartData::TItemKind::Segment) continue;
    const auto& sx = item.Layer == 2 ? data_->Scale2X : data_->Scale1X;
    const auto& sy = item.Layer == 2 ? data_->Scale2Y : data_->Scale1Y;
    torvella::PlotSegment(picture_, a, torvella::DataToPixelX(item.X1, sx.RangeLow(), sx.RangeHigh(), a),
                          torvella::DataToPixelY(item.Y1, sy.RangeLow(), sy.RangeHigh(), a),
                          torvella::DataToPixelX(item.X2, sx.RangeLow(), sx.RangeHigh(), a),
                          torvella::DataToPixelY(item.Y2, sy.RangeLow(), sy.RangeHigh(), a),
                          torvella::ToPixel(item.Color));
  }
  return full;
}

void TRChart::Repaint() {
  const bool full = RenderPicture();
  repaintPending_ = true;
  if (full) {
    update();
  } else {
    const torvella::TPlotArea a = PlotArea();
    update(QRect(a.Left, a.Top, a.Width() + 1, a.Height() + 1));
  }
}

void TRChart::paintEvent(QPaintEvent* event) {
  // A paint we did not ask for (uncovered, restored, first shown) draws the
  // stored items anew; one that follows Repaint shows that repaint's picture.
  if (!repaintPending_) RenderPicture();
  repaintPending_ = false;
  QPainter painter(this);
  painter.drawImage(event->rect().topLeft(), pictureView_, event->rect());
}

void TRChart::resizeEvent(QResizeEvent* event) {
  repaintPending_ = false;
  QWidget::resizeEvent(event);
}

void TRChart::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    backgroundKey_ = {};
    repaintPending_ = false;
  }
  QWidget::changeEvent(event);
}
