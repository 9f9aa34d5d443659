#pragma once
#include <cstdint>

namespace torvella {

// Colours as 24-bit values 0x00BBGGRR.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor GreyLevel(int s) { return static_cast<TColor>(s) * 0x010101u; }

// The drawing surface cells and agents paint on. A rectangle or ellipse
// (x1, y1, x2, y2) covers x1..x2-1 and y1..y2-1, its rim in the pen colour
// and its inside in the brush colour; a line paints its start and not its
// end. Pen width 0 and 1 both mean a one-pixel pen.
class TCanvas {
 public:
  virtual ~TCanvas() = default;
  virtual void SetPenWidth(int width) = 0;
  virtual void SetPenColor(TColor color) = 0;
  virtual void SetBrushColor(TColor color) = 0;
  virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
  virtual void Ellipse(int x1, int y1, int x2, int y2) = 0;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
};

}  // namespace torvella
