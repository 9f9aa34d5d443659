#include "raster.h"

#include <cstdlib>

namespace torvella {

void TRasterImage::Reset(int width, int height, TColor fill) {
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), ToPixel(fill));
  dirty_ = {0, 0, width, height};
}

TRect TRasterImage::Clip(TRect r) const {
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, width_);
  r.Bottom = std::min(r.Bottom, height_);
  return r;
}

void TRasterImage::Fill(TRect r, std::uint32_t pixel) {
  r = Clip(r);
  if (r.Empty()) return;
  for (int y = r.Top; y < r.Bottom; ++y) std::fill(Row(y) + r.Left, Row(y) + r.Right, pixel);
  dirty_.Unite(r);
}

void TRasterCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (x2 <= x1 || y2 <= y1) return;
  TRasterImage& im = *image_;
  // Rim: top and bottom rows, then the left and right columns between them.
  im.Fill({x1, y1, x2, y1 + 1}, pen_);
  im.Fill({x1, y2 - 1, x2, y2}, pen_);
  im.Fill({x1, y1 + 1, x1 + 1, y2 - 1}, pen_);
  im.Fill({x2 - 1, y1 + 1, x2, y2 - 1}, pen_);
  im.Fill({x1 + 1, y1 + 1, x2 - 1, y2 - 1}, brush_);
}

void TRasterCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  if (x2 <= x1 || y2 <= y1) return;
  const int w = x2 - x1, h = y2 - y1;
  // A pixel belongs to the ellipse when its centre lies inside the ellipse
  // inscribed in the box; a pixel of it with a side neighbour outside is rim.
  auto inside = [w, h](int i, int j) {
    if (i < 0 || j < 0 || i >= w || j >= h) return false;
    const double u = (2.0 * i + 1.0 - w) / w;
    const double v = (2.0 * j + 1.0 - h) / h;
    return u * u + v * v <= 1.0;
  };
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      if (!inside(i, j)) continue;
      const bool rim = !inside(i - 1, j) || !inside(i + 1, j) || !inside(i, j - 1) || !inside(i, j + 1);
      image_->Set(x1 + i, y1 + j, rim ? pen_ : brush_);
    }
  }
}

void TRasterCanvas::LineTo(int x, int y) {
  int cx = penX_, cy = penY_;
  const int dx = std::abs(x - cx), dy = -std::abs(y - cy);
  const int sx = cx < x ? 1 : -1, sy = cy < y ? 1 : -1;
  int err = dx + dy;
  while (cx != x || cy != y) {
    image_->Set(cx, cy, pen_);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      cx += sx;
    }
    if (e2 <= dx) {
      err += dx;
      cy += sy;
    }
  }
  penX_ = x;
  penY_ = y;
}

void Compose(const TRasterImage& cells, const TRasterImage& agents, TRasterImage& out, TRect area) {
  area = out.Clip(area);
  for (int y = area.Top; y < area.Bottom; ++y) {
    const std::uint32_t* c = cells.Row(y);
    const std::uint32_t* a = agents.Row(y);
    std::uint32_t* o = out.Row(y);
    for (int x = area.Left; x < area.Right; ++x) o[x] = a[x] == kWhitePixel ? c[x] : a[x];
  }
  out.MarkDirty(area);
}

}  // namespace torvella
