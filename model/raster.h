#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas.h"

namespace torvella {

// A pixel rectangle covering Left..Right-1 and Top..Bottom-1.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  void Unite(const TRect& r) {
    if (r.Empty()) return;
    if (Empty()) {
      *this = r;
      return;
    }
    Left = std::min(Left, r.Left);
    Top = std::min(Top, r.Top);
    Right = std::max(Right, r.Right);
    Bottom = std::max(Bottom, r.Bottom);
  }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// Pixels are stored as 0xFFRRGGBB, the layout a window toolkit can show
// without converting.
inline constexpr std::uint32_t ToPixel(TColor c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline constexpr TColor FromPixel(std::uint32_t p) {
  return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
}
inline constexpr std::uint32_t kWhitePixel = ToPixel(clWhite);

// A 32-bit picture that remembers the bounding box of what was painted on
// it since the dirty box was last taken.
class TRasterImage {
 public:
  TRasterImage() = default;
  TRasterImage(int width, int height, TColor fill = clWhite) { Reset(width, height, fill); }

  void Reset(int width, int height, TColor fill = clWhite);
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const std::vector<std::uint32_t>& Pixels() const { return pixels_; }
  TColor ColorAt(int x, int y) const { return FromPixel(Row(y)[x]); }

  // Fills r (clipped) with one pixel value and marks it dirty.
  void Fill(TRect r, std::uint32_t pixel);
  void Set(int x, int y, std::uint32_t pixel) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Row(y)[x] = pixel;
    MarkDirty({x, y, x + 1, y + 1});
  }
  TRect Clip(TRect r) const;
  void MarkDirty(const TRect& r) { dirty_.Unite(Clip(r)); }
  TRect TakeDirty() {
    TRect d = dirty_;
    dirty_ = {};
    return d;
  }
  const TRect& Dirty() const { return dirty_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
  TRect dirty_;
};

// The drawing rules of the program's canvas on a raster image: rectangles
// and ellipses with a one-pixel rim in the pen colour round a brush-coloured
// inside, lines that paint their start and not their end.
class TRasterCanvas final : public TCanvas {
 public:
  explicit TRasterCanvas(TRasterImage& image) : image_(&image) {}

  void SetPenWidth(int width) override { penWidth_ = width; }
  void SetPenColor(TColor color) override { pen_ = ToPixel(color); }
  void SetBrushColor(TColor color) override { brush_ = ToPixel(color); }
  void Rectangle(int x1, int y1, int x2, int y2) override;
  void Ellipse(int x1, int y1, int x2, int y2) override;
  void MoveTo(int x, int y) override {
    penX_ = x;
    penY_ = y;
  }
  void LineTo(int x, int y) override;

  int PenWidth() const { return penWidth_; }
  TColor PenColor() const { return FromPixel(pen_); }
  TColor BrushColor() const { return FromPixel(brush_); }

 private:
  struct TMaskPoint {
    int X, Y;
    bool Rim;
  };
  // The pixels of an ellipse in a w x h box, kept for the last size asked.
  const std::vector<TMaskPoint>& EllipseMask(int w, int h);

  TRasterImage* image_;
  std::vector<TMaskPoint> mask_;
  int maskW_ = -1, maskH_ = -1;
  int penWidth_ = 1;
  std::uint32_t pen_ = ToPixel(clBlack);
  std::uint32_t brush_ = ToPixel(clWhite);
  int penX_ = 0, penY_ = 0;
};

// A rectangle wholly on the image, as cells are, from its top-left pixel:
// rim in pen, inside in brush. Given a Side when compiling (a cell's
// square), the loops unroll into a handful of stores.
template <int Side = 0>
inline void PaintRectangleInside(std::uint32_t* origin, std::ptrdiff_t stride, int w, int h, std::uint32_t pen,
                                 std::uint32_t brush) {
  if constexpr (Side > 0) w = h = Side;
  std::uint32_t* last = origin + (h - 1) * stride;
  for (int x = 0; x < w; ++x) origin[x] = last[x] = pen;
  for (int y = 1; y < h - 1; ++y) {
    std::uint32_t* row = origin + y * stride;
    row[0] = row[w - 1] = pen;
    for (int x = 1; x < w - 1; ++x) row[x] = brush;
  }
}

template <int Side>
inline void PaintSquareInside(std::uint32_t* origin, std::ptrdiff_t stride, std::uint32_t pen, std::uint32_t brush) {
  PaintRectangleInside<Side>(origin, stride, Side, Side, pen, brush);
}

// The picture shown on screen: the cell layer, with the agent layer over it
// wherever the agent layer is not white.
void Compose(const TRasterImage& cells, const TRasterImage& agents, TRasterImage& out, TRect area);

}  // namespace torvella
