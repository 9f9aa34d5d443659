#include "measures_plot.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>

using torvella::TRowRange;
using torvella::TValueScale;

namespace {

const std::array<QColor, TMeasuresSeries::kCount> kColours = {QColor(200, 0, 0), QColor(0, 110, 0),
                                                              QColor(0, 0, 200), QColor(150, 0, 150),
                                                              QColor(190, 120, 0)};
const QColor kGrid(232, 232, 232);
constexpr int kTop = 8;           // above the plot area (or the first title)
constexpr int kRight = 12;        // right of the plot area
constexpr int kPanelGap = 6;      // between a panel and the next one's title
constexpr int kTitleRoom = 4;     // between a title's line and its panel, and above it
constexpr int kValueTickRoom = 26;  // pixels of a panel per labelled value
constexpr int kLowestPanel = 2 * kValueTickRoom;
constexpr int kStepTickRoom = 90;   // pixels of the step axis per labelled step
constexpr int kTick = 4;
// Up to this many rows shown are read row by row, so that zoomed in every
// step is drawn as it was; beyond, the envelope's blocks are finer than
// the pixel columns but for the longest runs zoomed in part way.
constexpr long long kExactRows = 1 << 18;
constexpr double kWheelZoom = 0.8;   // the width kept by one notch of the wheel
constexpr double kKeyZoom = 0.5;     // by + (and its inverse by -)
constexpr int kKeyPages = 10;        // Page Up / Page Down move a tenth of the steps shown

QString PanelTitle(int m) {
  return QStringLiteral("%1 (%2)")
      .arg(QString::fromLatin1(TMeasuresSeries::kTitles[m]), QString::fromLatin1(TMeasuresSeries::kUnits[m]));
}

}  // namespace

QColor MeasureColour(int measure) { return kColours[static_cast<std::size_t>(measure)]; }

TMeasuresPlot::TMeasuresPlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MeasuresPlot"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TMeasuresPlot::SetSeries(const TMeasuresSeries* series) {
  series_ = series;
  resets_ = series ? series->Resets() : 0;
  window_ = {};
  cursor_.reset();
  update();
}

QSize TMeasuresPlot::minimumSizeHint() const {
  const QFontMetrics fm(font());
  const int panel = fm.height() + kTitleRoom + kLowestPanel + kPanelGap;
  return {300, kTop + TMeasuresSeries::kCount * panel + 2 * fm.height() + 12};
}

TMeasuresPlot::TLayout TMeasuresPlot::Layout() const {
  const QFontMetrics fm(font());
  // Room for values up to 10^10, and for the shared axis' title beside them.
  const int left = fm.horizontalAdvance(QStringLiteral("10000000000")) + fm.height() + 8;
  const int right = width() - kRight, bottom = height() - 2 * fm.height() - 12;
  TLayout l;
  std::vector<int> shown;
  for (int m = 0; m < TMeasuresSeries::kCount; ++m)
    if (Shown[m]) shown.push_back(m);
  if (OneAxis || shown.empty()) {
    l.Span = QRect(QPoint(left, kTop), QPoint(right, bottom));
    for (int m : shown) l.Areas[m] = l.Span;
    return l;
  }
  const auto spans = torvella::SplitPanels(kTop - kTitleRoom, bottom, static_cast<int>(shown.size()),
                                           fm.height() + kTitleRoom, kPanelGap);
  for (std::size_t i = 0; i < shown.size(); ++i)
    l.Areas[shown[i]] = QRect(QPoint(left, spans[i].Top), QPoint(right, spans[i].Bottom));
  l.Span = QRect(QPoint(left, spans.front().Top), QPoint(right, spans.back().Bottom));
  return l;
}

QRect TMeasuresPlot::PlotArea() const { return Layout().Span; }

QRect TMeasuresPlot::AreaOf(int measure) const { return Layout().Areas[measure]; }

TRowRange TMeasuresPlot::ShownRows() const { return torvella::ShownRows(window_, Rows()); }

std::optional<long long> TMeasuresPlot::RowAt(int x) const {
  if (Rows() == 0) return std::nullopt;
  const QRect a = PlotArea();
  if (x < a.left() || x > a.right() || a.width() < 2) return std::nullopt;
  return torvella::RowAtX(ShownRows(), x - a.left(), a.width(), Rows());
}

void TMeasuresPlot::SetWindow(const torvella::TStepWindow& window) {
  window_ = window;
  update();
}

void TMeasuresPlot::SetCursor(std::optional<long long> row) {
  if (row && (*row < 0 || *row >= Rows())) row.reset();
  if (row == cursor_) return;
  cursor_ = row;
  update();
  emit Pointed(cursor_);
}

void TMeasuresPlot::FollowSeries() {
  if (!series_ || series_->Resets() == resets_) return;
  resets_ = series_->Resets();
  window_ = {};
  if (cursor_) {
    cursor_.reset();
    // Not from within a paint: whoever shows the cursor's step may repaint.
    QTimer::singleShot(0, this, [this] { emit Pointed(cursor_); });
  }
}

TMeasuresPlot::TPictureKey TMeasuresPlot::CurrentKey() const {
  TPictureKey key;
  key.Width = width();
  key.Height = height();
  key.Ratio = devicePixelRatioF();
  key.Revision = series_ ? series_->Revision() : 0;
  const TRowRange r = ShownRows();
  key.From = r.From;
  key.To = r.To;
  key.Shown = Shown;
  key.Logarithmic = Logarithmic;
  key.OneAxis = OneAxis;
  return key;
}

void TMeasuresPlot::Gather(const TRowRange& range, int width) {
  columns_.assign(static_cast<std::size_t>(std::max(width, 0)) + 2, TColumn{});
  if (Rows() == 0 || width < 1) return;
  const auto first = static_cast<long long>(std::floor(range.From)), last = static_cast<long long>(std::ceil(range.To));
  // Each row, or block of rows, goes to every column it covers; a row just
  // outside the steps shown goes to a spare column, for the line from it.
  series_->ForEachRun(first, last, kExactRows, [&](long long from, long long to, const TMeasuresSeries::TBlock& b) {
    const double x0 = torvella::RowToX(range, static_cast<double>(from), width);
    const double x1 = torvella::RowToX(range, static_cast<double>(to), width);
    const int c0 = static_cast<int>(std::clamp(std::lround(x0), -1L, static_cast<long>(width)));
    const int c1 = static_cast<int>(std::clamp(std::lround(x1), -1L, static_cast<long>(width)));
    for (int c = c0; c <= c1; ++c) {
      TColumn& col = columns_[static_cast<std::size_t>(c + 1)];
      if (!col.Has) {
        col.Has = true;
        // A column is drawn on its own pixel; a spare one where its row
        // lies, for the slope of the line coming in.
        col.X = c == c0 && (c < 0 || c >= width) ? x0 : c;
        col.Values = b;
        continue;
      }
      for (int m = 0; m < TMeasuresSeries::kCount; ++m) {
        col.Values.Low[m] = std::min(col.Values.Low[m], b.Low[m]);
        col.Values.High[m] = std::max(col.Values.High[m], b.High[m]);
      }
      col.Values.Last = b.Last;
    }
  });
}

void TMeasuresPlot::Render(const TPictureKey& key) {
  pictureKey_ = key;
  picture_ = QImage(QSize(std::max(1, qCeil(key.Width * key.Ratio)), std::max(1, qCeil(key.Height * key.Ratio))),
                    QImage::Format_RGB32);
  picture_.setDevicePixelRatio(key.Ratio);
  QPainter p(&picture_);
  p.fillRect(rect(), palette().window());
  p.setFont(font());
  const TLayout l = Layout();
  const TRowRange range{key.From, key.To};
  Gather(range, l.Span.width());

  // The lowest and highest value of each measure over the columns shown.
  TMeasuresSeries::TRow lowest{}, highest{};
  bool any = false;
  for (std::size_t c = 1; c + 1 < columns_.size(); ++c) {
    const TColumn& col = columns_[c];
    if (!col.Has) continue;
    for (int m = 0; m < TMeasuresSeries::kCount; ++m) {
      lowest[m] = any ? std::min(lowest[m], col.Values.Low[m]) : col.Values.Low[m];
      highest[m] = any ? std::max(highest[m], col.Values.High[m]) : col.Values.High[m];
    }
    any = true;
  }

  DrawStepAxis(p, l, range);
  const QFontMetrics fm(font());
  const bool noneShown = std::none_of(Shown.begin(), Shown.end(), [](bool on) { return on; });
  if (OneAxis || noneShown) {
    double top = 0;
    for (int m = 0; m < TMeasuresSeries::kCount; ++m)
      if (Shown[m] && any) top = std::max(top, static_cast<double>(highest[m]));
    const TValueScale s = torvella::SharedScale(top, Logarithmic);
    DrawValueAxis(p, l.Span, s, std::max(2, std::min(6, l.Span.height() / kValueTickRoom)));
    p.save();
    p.translate(fm.ascent() + 2, l.Span.center().y());
    p.rotate(-90);
    const QString title = Logarithmic ? QStringLiteral("value (logarithmic)") : QStringLiteral("value");
    p.drawText(-fm.horizontalAdvance(title) / 2, 0, title);
    p.restore();
    for (int m = 0; m < TMeasuresSeries::kCount; ++m) {
      scales_[m] = s;
      if (Shown[m] && any) DrawLine(p, m, l.Span, s);
    }
    if (noneShown) {
      const QString none = QStringLiteral("Check a measure above to plot it.");
      p.setPen(palette().color(QPalette::PlaceholderText));
      p.drawText(l.Span, Qt::AlignCenter, none);
    }
    return;
  }
  for (int m = 0; m < TMeasuresSeries::kCount; ++m) {
    const QRect a = l.Areas[m];
    if (a.isEmpty()) continue;
    const TValueScale s = any ? torvella::FitScale(static_cast<double>(lowest[m]), static_cast<double>(highest[m]),
                                                   Logarithmic)
                              : torvella::FitScale(0, 0, Logarithmic);
    scales_[m] = s;
    DrawValueAxis(p, a, s, a.height() / kValueTickRoom);
    p.setPen(kColours[m]);
    p.drawText(a.left(), a.top() - kTitleRoom - fm.descent(),
               PanelTitle(m) + (Logarithmic ? QStringLiteral(", logarithmic") : QString()));
    if (any) DrawLine(p, m, a, s);
  }
}

void TMeasuresPlot::DrawStepAxis(QPainter& p, const TLayout& l, const TRowRange& range) const {
  const QFontMetrics fm(font());
  const long long first = series_ ? series_->FirstStep() : 0;
  const double from = first + range.From, to = first + range.To;
  const int w = l.Span.width();
  const double st = std::max(1.0, torvella::RoundStep(to - from, std::max(2, w / kStepTickRoom)));
  std::vector<int> xs;
  std::vector<long long> steps;
  for (double s = std::ceil(from / st) * st; s <= to + 1e-9; s += st) {
    xs.push_back(l.Span.left() + static_cast<int>(std::lround(torvella::RowToX(range, s - first, w))));
    steps.push_back(std::llround(s));
  }
  // Each area: white, the grid of the step ticks, its frame and ticks.
  std::vector<QRect> areas;
  for (const QRect& a : l.Areas)
    if (!a.isEmpty() && std::find(areas.begin(), areas.end(), a) == areas.end()) areas.push_back(a);
  if (areas.empty()) areas.push_back(l.Span);
  for (const QRect& a : areas) {
    p.fillRect(a, Qt::white);
    p.setPen(kGrid);
    for (int x : xs) p.drawLine(x, a.top(), x, a.bottom());
    // The frame lies just outside the area, so that no line hides it.
    p.setPen(Qt::black);
    p.drawRect(QRect(a.left() - 1, a.top() - 1, a.width() + 1, a.height() + 1));
    for (int x : xs) p.drawLine(x, a.bottom() + 1, x, a.bottom() + kTick);
  }
  // Labels under the last area only: the axis is one.
  p.setPen(Qt::black);
  const int base = l.Span.bottom();
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const QString text = QString::number(steps[i]);
    // Centred under its tick, but kept whole at the right edge, where a
    // run's last step often falls.
    const int tw = fm.horizontalAdvance(text);
    p.drawText(std::min(xs[i] - tw / 2, width() - tw - 2), base + 6 + fm.ascent(), text);
  }
  const QString title = QStringLiteral("step");
  p.drawText(l.Span.center().x() - fm.horizontalAdvance(title) / 2, height() - 4, title);
}

void TMeasuresPlot::DrawValueAxis(QPainter& p, const QRect& a, const TValueScale& s, int steps) const {
  const QFontMetrics fm(font());
  for (const auto& tick : torvella::ScaleTicks(s, steps)) {
    const int y = qRound(a.bottom() - s.Fraction(tick.Value) * (a.height() - 1));
    if (y < a.top() || y > a.bottom()) continue;
    p.setPen(kGrid);
    p.drawLine(a.left(), y, a.right(), y);
    p.setPen(Qt::black);
    p.drawLine(a.left() - kTick, y, a.left() - 1, y);
    const QString text = QString::fromStdString(tick.Label);
    p.drawText(a.left() - 6 - fm.horizontalAdvance(text), y + fm.ascent() / 2, text);
  }
}

void TMeasuresPlot::DrawLine(QPainter& p, int m, const QRect& a, const TValueScale& s) const {
  // Each column shows the lowest and highest value of the steps it covers,
  // so that no step is lost however long the run, joined to the columns
  // beside it by its first and last value.
  p.save();
  p.setClipRect(a);
  p.setPen(kColours[m]);
  auto y = [&](std::int64_t v) { return a.bottom() - s.Fraction(static_cast<double>(v)) * (a.height() - 1); };
  QPointF last;
  bool hasLast = false;
  for (const TColumn& col : columns_) {
    if (!col.Has) continue;
    const double x = a.left() + col.X;
    if (hasLast) p.drawLine(last, QPointF(x, y(col.Values.First[m])));
    p.drawLine(QPointF(x, y(col.Values.Low[m])), QPointF(x, y(col.Values.High[m])));
    last = QPointF(x, y(col.Values.Last[m]));
    hasLast = true;
  }
  p.restore();
}

void TMeasuresPlot::DrawCursor(QPainter& p) const {
  if (!cursor_ || *cursor_ >= Rows()) return;
  const TLayout l = Layout();
  const TRowRange range{pictureKey_.From, pictureKey_.To};
  const double x = l.Span.left() + torvella::RowToX(range, static_cast<double>(*cursor_), l.Span.width());
  if (x < l.Span.left() - 0.5 || x > l.Span.right() + 0.5) return;
  const QFontMetrics fm(font());
  const TMeasuresSeries::TRow values = series_->Row(*cursor_);
  p.setFont(font());
  for (int m = 0; m < TMeasuresSeries::kCount; ++m) {
    const QRect a = l.Areas[m];
    if (a.isEmpty()) continue;
    p.setPen(QPen(Qt::darkGray, 0, Qt::DashLine));
    p.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
    const TValueScale& s = scales_[m];
    const double y = a.bottom() - s.Fraction(static_cast<double>(values[m])) * (a.height() - 1);
    p.setPen(QPen(kColours[m], 0));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(x, y), 3, 3);
    p.setBrush(Qt::NoBrush);
    if (!OneAxis) {
      // The value at the right end of the panel's title line.
      const QString text = QString::number(values[m]);
      p.drawText(a.right() - fm.horizontalAdvance(text), a.top() - kTitleRoom - fm.descent(), text);
    }
  }
  // The step, in a box over the step axis' labels.
  const QString text = QString::number((series_ ? series_->FirstStep() : 0) + *cursor_);
  const int tw = fm.horizontalAdvance(text) + 8;
  const int left = std::clamp(qRound(x) - tw / 2, 0, std::max(0, width() - tw - 1));
  const QRect box(left, l.Span.bottom() + 4, tw, fm.height() + 4);
  p.fillRect(box, Qt::white);
  p.setPen(Qt::black);
  p.drawRect(box);
  p.drawText(box, Qt::AlignCenter, text);
}

void TMeasuresPlot::paintEvent(QPaintEvent*) {
  FollowSeries();
  const TPictureKey key = CurrentKey();
  if (!(key == pictureKey_) || picture_.isNull()) Render(key);
  QPainter p(this);
  p.drawImage(0, 0, picture_);
  DrawCursor(p);
  if (hasFocus()) {
    p.setPen(QPen(palette().color(QPalette::Highlight), 0, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void TMeasuresPlot::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) picture_ = QImage();
  QWidget::changeEvent(event);
}

void TMeasuresPlot::mouseMoveEvent(QMouseEvent* event) {
  FollowSeries();
  const int x = event->position().toPoint().x();
  if (dragX_ && (event->buttons() & Qt::LeftButton)) {
    const TRowRange r = ShownRows();
    const int w = PlotArea().width();
    if (w > 1) SetWindow(torvella::PanWindow(window_, Rows(), (*dragX_ - x) * (r.To - r.From) / (w - 1)));
    dragX_ = x;
  }
  const std::optional<long long> row = RowAt(x);
  if (row == cursor_) {
    // As before the cursor was kept: every move says where the pointer is.
    emit Pointed(cursor_);
    return;
  }
  SetCursor(row);
}

void TMeasuresPlot::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragX_ = event->position().toPoint().x();
  QWidget::mousePressEvent(event);
}

void TMeasuresPlot::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragX_.reset();
  QWidget::mouseReleaseEvent(event);
}

void TMeasuresPlot::mouseDoubleClickEvent(QMouseEvent* event) {
  FollowSeries();
  if (event->button() == Qt::LeftButton) SetWindow({});
}

void TMeasuresPlot::wheelEvent(QWheelEvent* event) {
  FollowSeries();
  const QPoint turn = event->angleDelta();
  const QRect a = PlotArea();
  const TRowRange r = ShownRows();
  if (turn.y() != 0) {
    const int x = std::clamp(event->position().toPoint().x(), a.left(), a.right());
    const double anchor = r.From + static_cast<double>(x - a.left()) / std::max(1, a.width() - 1) * (r.To - r.From);
    SetWindow(torvella::ZoomWindow(window_, Rows(), anchor, std::pow(kWheelZoom, turn.y() / 120.0)));
  } else if (turn.x() != 0) {
    // A sideways turn moves the steps by a tenth of those shown a notch.
    SetWindow(torvella::PanWindow(window_, Rows(), -turn.x() / 120.0 * (r.To - r.From) / kKeyPages));
  }
  event->accept();
}

void TMeasuresPlot::keyPressEvent(QKeyEvent* event) {
  FollowSeries();
  const long long rows = Rows();
  const TRowRange r = ShownRows();
  const auto centre = [&] { return cursor_ ? static_cast<double>(*cursor_) : (r.From + r.To) / 2; };
  // Keys that move the cursor start it at the last step shown.
  const long long at = cursor_ ? *cursor_ : std::min(rows - 1, static_cast<long long>(std::floor(r.To)));
  const long long page = std::max(1LL, std::llround((r.To - r.From) / kKeyPages));
  std::optional<long long> to;
  switch (event->key()) {
    case Qt::Key_Left: to = cursor_ ? at - 1 : at; break;
    case Qt::Key_Right: to = cursor_ ? at + 1 : at; break;
    case Qt::Key_PageUp: to = at - page; break;
    case Qt::Key_PageDown: to = at + page; break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = rows - 1; break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: SetWindow(torvella::ZoomWindow(window_, rows, centre(), kKeyZoom)); return;
    case Qt::Key_Minus: SetWindow(torvella::ZoomWindow(window_, rows, centre(), 1 / kKeyZoom)); return;
    case Qt::Key_0: SetWindow({}); return;
    default: QWidget::keyPressEvent(event); return;
  }
  if (rows == 0) return;
  const long long row = std::clamp(*to, 0LL, rows - 1);
  SetWindow(torvella::FollowRow(window_, rows, row));
  SetCursor(row);
}

void TMeasuresPlot::leaveEvent(QEvent*) {
  dragX_.reset();
  if (cursor_) {
    SetCursor(std::nullopt);
  } else {
    emit Pointed(std::nullopt);
  }
}
