#include "model/chart_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/numeric.h"

namespace torvella {

int MapToPixel(double value, double low, double high, int from, int to) {
  const double span = high - low;
  if (!(span > 0)) return from;
  double p = from + (value - low) / span * (to - from);
  if (!(p > -kFarPixel)) p = -kFarPixel;  // also catches NaN
  if (p > kFarPixel) p = kFarPixel;
  return RoundHalfEven(p);
}

namespace {

// floor(a / b) for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

void Put(TRasterImage& image, const TPlotArea& clip, int x, int y, std::uint32_t pixel, TRect& painted) {
  if (!clip.Contains(x, y) || x < 0 || y < 0 || x >= image.Width() || y >= image.Height()) return;
  image.Row(y)[x] = pixel;
  painted.Unite({x, y, x + 1, y + 1});
}

}  // namespace

TRect PlotSegment(TRasterImage& image, const TPlotArea& clip, int x1, int y1, int x2, int y2, std::uint32_t pixel) {
  x1 = std::clamp(x1, -kFarPixel, kFarPixel);
  x2 = std::clamp(x2, -kFarPixel, kFarPixel);
  y1 = std::clamp(y1, -kFarPixel, kFarPixel);
  y2 = std::clamp(y2, -kFarPixel, kFarPixel);
  const std::int64_t dx = std::int64_t{x2} - x1, dy = std::int64_t{y2} - y1;
  TRect painted;
  if (dx == 0 && dy == 0) {
    Put(image, clip, x1, y1, pixel, painted);
    return painted;
  }
  // Walk the major axis one pixel at a time, but only over the part of it
  // that lies within the clip area; the minor coordinate of step k is
  // start + round(k * d / n), computed directly rather than accumulated.
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const std::int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy);
  const int major0 = xMajor ? x1 : y1, minor0 = xMajor ? y1 : x1;
  const int sign = (xMajor ? dx : dy) > 0 ? 1 : -1;
  const std::int64_t dMinor = xMajor ? dy : dx;
  const int lo = xMajor ? clip.Left : clip.Top, hi = xMajor ? clip.Right : clip.Bottom;
  // k such that major0 + sign * k lies in [lo, hi], intersected with [0, n].
  std::int64_t kFrom = sign > 0 ? std::int64_t{lo} - major0 : std::int64_t{major0} - hi;
  std::int64_t kTo = sign > 0 ? std::int64_t{hi} - major0 : std::int64_t{major0} - lo;
  kFrom = std::max<std::int64_t>(kFrom, 0);
  kTo = std::min<std::int64_t>(kTo, n);
  for (std::int64_t k = kFrom; k <= kTo; ++k) {
    const int major = static_cast<int>(major0 + sign * k);
    const int minor = static_cast<int>(minor0 + FloorDiv(2 * k * dMinor + n, 2 * n));
    if (xMajor) {
      Put(image, clip, major, minor, pixel, painted);
    } else {
      Put(image, clip, minor, major, pixel, painted);
    }
  }
  return painted;
}

TTicks ChooseTicks(double low, double high, int minTicks, int maxTicks) {
  TTicks t;
  const double span = high - low;
  if (!(span > 0) || !std::isfinite(span) || minTicks < 1) {
    t.First = low;
    t.Count = 1;
    return t;
  }
  auto countFor = [&](double step) {
    // A small tolerance keeps ends such as 0.6 / 0.2 from falling out.
    const double first = std::ceil(low / step - 1e-9) * step;
    return static_cast<int>(std::floor((high - first) / step + 1e-9)) + 1;
  };
  // Nice steps from the power of ten at or above the span downwards:
  // 1, 0.5, 0.2, 0.1, 0.05, ... times it.
  int exponent = static_cast<int>(std::ceil(std::log10(span)));
  int mantissa = 1;
  auto smaller = [&] {
    if (mantissa == 1) {
      --exponent;
      mantissa = 5;
    } else {
      mantissa = mantissa == 5 ? 2 : 1;
    }
  };
  auto step = [&] { return mantissa * std::pow(10.0, exponent); };
  for (int guard = 0; guard < 400 && countFor(step()) < minTicks; ++guard) smaller();
  for (int guard = 0; guard < 400; ++guard) {
    const int keepMantissa = mantissa, keepExponent = exponent;
    smaller();
    if (countFor(step()) > maxTicks) {
      mantissa = keepMantissa;
      exponent = keepExponent;
      break;
    }
  }
  t.Step = step();
  t.First = std::ceil(low / t.Step - 1e-9) * t.Step;
  t.Count = countFor(t.Step);
  t.Minor = mantissa == 2 ? 4 : 5;
  t.Decimals = std::max(0, -exponent);
  return t;
}

std::string TickLabel(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 15);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string s = buffer;
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

}  // namespace torvella
