#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/raster.h"

// The chart's arithmetic, free of any toolkit so that it can be checked
// against tables: where a data value lands on screen, how a segment is
// clipped and rasterised, and which ticks a scale shows.
namespace torvella {

// The plot area's frame lines: data low maps onto Left (x) or Bottom (y),
// data high onto Right or Top; everything in between is inside.
struct TPlotArea {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Contains(int x, int y) const { return x >= Left && x <= Right && y >= Top && y <= Bottom; }
};

// Pixels further off than this are pulled in before rasterising; such a
// point lies thousands of plot widths away, and the pull keeps the integer
// arithmetic of the line walk far from overflow.
inline constexpr int kFarPixel = 1 << 24;

// A value of [low, high] mapped linearly onto the pixel range [from, to]
// (to may be below from, as for a y axis growing upwards), rounded to the
// nearest pixel with halves to the even neighbour.
int MapToPixel(double value, double low, double high, int from, int to);

inline int DataToPixelX(double x, double low, double high, const TPlotArea& area) {
  return MapToPixel(x, low, high, area.Left, area.Right);
}
inline int DataToPixelY(double y, double low, double high, const TPlotArea& area) {
  return MapToPixel(y, low, high, area.Bottom, area.Top);
}

// Rasterises the segment between two pixels, both ends included, painting
// only the pixels inside the clip area. Ends on the same pixel paint that
// one pixel, so flat stretches stay visible. Costs at most the clip area's
// width or height in pixels, however far off the ends lie. Returns the
// bounding box of the pixels painted.
TRect PlotSegment(TRasterImage& image, const TPlotArea& clip, int x1, int y1, int x2, int y2, std::uint32_t pixel);

// The ticks of one scale: major ticks at First + k * Step (k = 0 ..
// Count - 1), each labelled, with Minor - 1 short ticks between two majors.
struct TTicks {
  double First = 0;
  double Step = 1;
  int Count = 0;
  int Minor = 1;
  int Decimals = 0;  // places the labels need for Step
  double Value(int k) const { return First + k * Step; }
};

// Steps of 1, 2 or 5 times a power of ten within [low, high]: the finest
// that gives no more than maxTicks labelled ticks, but never fewer than
// minTicks.
TTicks ChooseTicks(double low, double high, int minTicks, int maxTicks);

// A tick value with the given places, trailing zeros and a bare point
// dropped ("0.2", "1", "1000"), never "-0".
std::string TickLabel(double value, int decimals);

}  // namespace torvella
