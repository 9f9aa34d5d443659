/*
 * Works out which rows of a series are shown, where rows and values land on screen, and which
 * ticks label a value axis. ShownRows resolves a window into concrete row bounds; zooming, panning
 * and following start from those bounds, and a changed window comes from WindowOf, which keeps it
 * inside the data. FitScale and SharedScale produce scales whose ends are exponents when Log is
 * set, and Fraction and ScaleTicks read them that way.
 */
#include "model/measures_scale.h"

#include <algorithm>
#include <cmath>

#include "model/chart_geometry.h"

namespace torvella {

namespace {

// Room left above and below a panel's line, as a share of its span, so
// that the extremes do not vanish into the frame.
constexpr double kRoom = 0.05;
// Rows this close count as one: windows are fractional while zooming.
constexpr double kSameRow = 1e-6;

// At least 1, so a series of no rows or one row still has a span to divide by.
double LastRow(long long rows) { return std::max(1.0, static_cast<double>(rows - 1)); }

// A window of `width` rows from row `from`, kept within [0, last].
TStepWindow WindowOf(double from, double width, double last) {
  if (!(width < last)) return {};
  from = std::clamp(from, 0.0, last - width);
  TStepWindow w;
  w.Whole = false;
  w.From = from;
  w.To = from + width;
  // A window touching the last row is marked, and ShownRows then slides it along as rows are
  // added.
  w.AtEnd = w.To >= last - kSameRow;
  return w;
}

}  // namespace

TRowRange ShownRows(const TStepWindow& window, long long rows) {
  const double last = LastRow(rows);
  const double width = std::min(window.To - window.From, last);
  if (window.Whole || !(width > 0)) return {0, last};
  const double from = std::clamp(window.AtEnd ? last - width : window.From, 0.0, last - width);
  return {from, from + width};
}

TStepWindow ZoomWindow(const TStepWindow& window, long long rows, double anchor, double factor) {
  const double last = LastRow(rows);
  const TRowRange r = ShownRows(window, rows);
  const double width = r.To - r.From;
  if (!(factor > 0)) return window;
  // The lower limit is capped at last, since std::clamp needs its bounds in order even when the
  // series is short.
  const double zoomed = std::clamp(width * factor, std::min(kFewestShownRows, last), last);
  anchor = std::clamp(anchor, r.From, r.To);
  // Keeps the anchor at the same share of the width: with 0 to 100 shown, anchor 25 and a new
  // width of 50, the window starts at 12.5.
  return WindowOf(anchor - (anchor - r.From) * zoomed / width, zoomed, last);
}

TStepWindow PanWindow(const TStepWindow& window, long long rows, double by) {
  const TRowRange r = ShownRows(window, rows);
  return WindowOf(r.From + by, r.To - r.From, LastRow(rows));
}

// Pans just far enough: with 10 to 20 shown, row 25 moves the view to 15 to 25, while a row
// already in view leaves the window untouched.
TStepWindow FollowRow(const TStepWindow& window, long long rows, long long row) {
  const TRowRange r = ShownRows(window, rows);
  const auto at = static_cast<double>(row);
  if (at < r.From) return PanWindow(window, rows, at - r.From);
  if (at > r.To) return PanWindow(window, rows, at - r.To);
  return window;
}

double RowToX(const TRowRange& range, double row, int width) {
  return (row - range.From) / (range.To - range.From) * (width - 1);
}

long long RowAtX(const TRowRange& range, double x, int width, long long rows) {
  if (rows <= 0) return -1;
  const double at = width > 1 ? range.From + x / (width - 1) * (range.To - range.From) : range.From;
  auto row = static_cast<long long>(std::llround(at));
  // Rounding may pick a row just outside the view: from 2.4, x 0 rounds to 2 and is raised to 3.
  const auto first = static_cast<long long>(std::ceil(range.From - kSameRow));
  const auto last = static_cast<long long>(std::floor(range.To + kSameRow));
  if (first <= last) row = std::clamp(row, first, last);
  return std::clamp(row, 0LL, rows - 1);
}

double TValueScale::Fraction(double value) const {
  if (!(High > Low)) return 0.5;
  // Values below 1 sit at exponent 0, so a zero still has a place on a log scale.
  const double v = Log ? std::log10(std::max(value, 1.0)) : value;
  return (v - Low) / (High - Low);
}

TValueScale FitScale(double lowest, double highest, bool log) {
  TValueScale s;
  s.Log = log;
  const double lo = log ? std::log10(std::max(lowest, 1.0)) : lowest;
  const double hi = log ? std::log10(std::max(highest, 1.0)) : highest;
  // A constant gets a span around it: a unit of a count, or a twentieth of
  // a decade.
  const double room = hi > lo ? (hi - lo) * kRoom : (log ? 0.05 : 1.0);
  s.Low = lo - room;
  s.High = hi + room;
  return s;
}

TValueScale SharedScale(double highest, bool log) {
  TValueScale s;
  s.Log = log;
  if (log) {
    s.High = std::ceil(std::log10(std::max(highest, 10.0)));
  } else {
    const double top = std::max(highest, 1.0);
    const double t = RoundStep(top, 5);
    // For 100 the step is 20, and 102 rounds up to a top of 120.
    s.High = std::ceil(top * 1.02 / t) * t;
  }
  return s;
}

// A log scale tries whole powers of ten, then 1, 2 and 5 times them, then linear ticks, moving on
// when fewer than two values fit.
std::vector<TScaleTick> ScaleTicks(const TValueScale& scale, int maxTicks) {
  maxTicks = std::max(maxTicks, 2);
  std::vector<TScaleTick> ticks;
  auto linear = [&](double low, double high) {
    const TTicks t = ChooseTicks(low, high, 2, maxTicks);
    for (int k = 0; k < t.Count; ++k) ticks.push_back({t.Value(k), TickLabel(t.Value(k), t.Decimals)});
  };
  if (!scale.Log) {
    linear(scale.Low, scale.High);
    return ticks;
  }
  std::vector<double> values;
  const int first = static_cast<int>(std::ceil(scale.Low - 1e-9)),
            last = static_cast<int>(std::floor(scale.High + 1e-9));
  for (int k = first; k <= last; ++k) values.push_back(std::pow(10.0, k));
  // Every n-th value, so that no more than maxTicks labels crowd the axis.
  auto thinned = [&] {
    // Rounded up: 7 values with maxTicks 3 give a stride of 3 and keep indices 0, 3 and 6.
    const std::size_t every =
        (values.size() + static_cast<std::size_t>(maxTicks) - 1) / static_cast<std::size_t>(maxTicks);
    for (std::size_t i = 0; i < values.size(); i += every) ticks.push_back({values[i], TickLabel(values[i], 0)});
    return ticks;
  };
  if (values.size() >= 2) return thinned();
  values.clear();
  for (int k = static_cast<int>(std::floor(scale.Low)); k <= static_cast<int>(std::ceil(scale.High)); ++k)
    for (double m : {1.0, 2.0, 5.0}) {
      const double v = m * std::pow(10.0, k), l = std::log10(v);
      if (l >= scale.Low - 1e-9 && l <= scale.High + 1e-9) values.push_back(v);
    }
  if (values.size() >= 2) return thinned();
  // Within a factor of two or so the scale is nearly linear.
  linear(std::pow(10.0, scale.Low), std::pow(10.0, scale.High));
  return ticks;
}

std::vector<TPanelSpan> SplitPanels(int top, int bottom, int count, int header, int gap) {
  std::vector<TPanelSpan> spans;
  if (count <= 0) return spans;
  // Rows 0 to 101 with 3 panels, header 10 and gap 5 leave 62 for the frames, giving heights 21,
  // 21 and 20.
  const int frames = bottom - top + 1 - count * header - (count - 1) * gap;
  const int each = frames / count, spare = frames % count;
  int y = top;
  for (int i = 0; i < count; ++i) {
    const int height = std::max(1, each + (i < spare ? 1 : 0));
    y += header;
    spans.push_back({y, y + height - 1});
    y += height + gap;
  }
  return spans;
}

// Picks the smallest of 1, 2, 5 or 10 times a power of ten that is at least span / count: 30 over
// 4 is 7.5 and gives 10.
double RoundStep(double span, int count) {
  if (!(span > 0)) return 1;
  const double raw = span / count;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * p) return m * p;
  return 10 * p;
}

}  // namespace torvella
