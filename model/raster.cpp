/*
 * Draws rectangles, ellipses and lines into a 32-bit pixel buffer and merges two such layers into
 * one picture. Pixels are written through raw row pointers, so a shape is cut to the image or
 * tested pixel by pixel before it is stored. The painted box then joins the image's dirty box,
 * which tells a reader what to refresh.
 */
#include "raster.h"

#include <cstdlib>

namespace torvella {

void TRasterImage::Reset(int width, int height, TColor fill) {
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), ToPixel(fill));
  // The whole image counts as painted, replacing any dirty box from the old size.
  dirty_ = {0, 0, width, height};
}

// A rectangle wholly outside comes back inverted, not zeroed: on width 100, 120..130 becomes
// 120..100, so callers test Empty() before using it.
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
  const TRect box = im.Clip({x1, y1, x2, y2});
  if (box.Empty()) return;
  const std::uint32_t pen = pen_, brush = brush_;
  if (box == TRect{x1, y1, x2, y2} && x2 - x1 <= 16) {
    PaintRectangleInside(im.Row(y1) + x1, im.Width(), x2 - x1, y2 - y1, pen, brush);
  } else {
    // A side cut off by the image edge gets no rim; this also keeps the stores at x1 and x2 - 1
    // within the row.
    const bool leftRim = x1 == box.Left, rightRim = x2 == box.Right;
    for (int y = box.Top; y < box.Bottom; ++y) {
      std::uint32_t* row = im.Row(y);
      std::fill(row + box.Left, row + box.Right, (y == y1 || y == y2 - 1) ? pen : brush);
      if (leftRim) row[x1] = pen;
      if (rightRim) row[x2 - 1] = pen;
    }
  }
  im.MarkDirty(box);
}

const std::vector<TRasterCanvas::TMaskPoint>& TRasterCanvas::EllipseMask(int w, int h) {
  // The returned reference holds one size only; asking for another rebuilds the same vector.
  if (w != maskW_ || h != maskH_) {
    maskW_ = w;
    maskH_ = h;
    // A pixel belongs to the ellipse when its centre lies inside the
    // ellipse inscribed in the box; a pixel of it with a side neighbour
    // outside is rim, the others inside.
    auto inside = [w, h](int i, int j) {
      if (i < 0 || j < 0 || i >= w || j >= h) return false;
      // Maps pixel centres to -1..1. In a 4 x 4 box, pixel (0, 0) gives -0.75 twice, sum 1.125,
      // outside; (1, 0) gives 0.625, inside.
      const double u = (2.0 * i + 1.0 - w) / w;
      const double v = (2.0 * j + 1.0 - h) / h;
      return u * u + v * v <= 1.0;
    };
    mask_.clear();
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        if (!inside(i, j)) continue;
        const bool rim = !inside(i - 1, j) || !inside(i + 1, j) || !inside(i, j - 1) || !inside(i, j + 1);
        mask_.push_back({i, j, rim});
      }
    }
  }
  return mask_;
}

void TRasterCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  if (x2 <= x1 || y2 <= y1) return;
  TRasterImage& im = *image_;
  const TRect box = im.Clip({x1, y1, x2, y2});
  if (box.Empty()) return;
  const std::vector<TMaskPoint>& mask = EllipseMask(x2 - x1, y2 - y1);
  const std::uint32_t pen = pen_, brush = brush_;
  if (box == TRect{x1, y1, x2, y2}) {
    std::uint32_t* origin = im.Row(y1) + x1;
    const std::ptrdiff_t stride = im.Width();
    for (const TMaskPoint& p : mask) origin[p.Y * stride + p.X] = p.Rim ? pen : brush;
  } else {
    for (const TMaskPoint& p : mask) {
      const int x = x1 + p.X, y = y1 + p.Y;
      if (x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom) im.Row(y)[x] = p.Rim ? pen : brush;
    }
  }
  im.MarkDirty(box);
}

void TRasterCanvas::LineTo(int x, int y) {
  TRasterImage& im = *image_;
  const int w = im.Width(), h = im.Height();
  const int dx = x - penX_, dy = y - penY_;
  const int adx = std::abs(dx), ady = std::abs(dy);
  // With both ends on the image every pixel between them is too, so the fast loop needs no bounds
  // test.
  const bool inside = std::min(penX_, x) >= 0 && std::min(penY_, y) >= 0 && std::max(penX_, x) < w &&
                      std::max(penY_, y) < h;
  if (inside && (dx == 0 || dy == 0 || adx == ady)) {
    // Straight and diagonal lines, all the heading lines: every pixel from
    // the start up to, not including, the end.
    const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const int n = std::max(adx, ady);
    for (int k = 0; k < n; ++k) im.Row(penY_ + k * sy)[penX_ + k * sx] = pen_;
  } else {
    int cx = penX_, cy = penY_;
    const int sx = cx < x ? 1 : -1, sy = cy < y ? 1 : -1;
    int err = adx - ady;
    while (cx != x || cy != y) {
      if (cx >= 0 && cy >= 0 && cx < w && cy < h) im.Row(cy)[cx] = pen_;
      // Both tests use the error from before either step. From (0, 0) to (3, 1) this paints (0,
      // 0), (1, 0) and (2, 1).
      const int e2 = 2 * err;
      if (e2 >= -ady) {
        err -= ady;
        cx += sx;
      }
      if (e2 <= adx) {
        err += adx;
        cy += sy;
      }
    }
  }
  // The ends may come in either order, and + 1 makes the right and bottom exclusive.
  im.MarkDirty({std::min(penX_, x), std::min(penY_, y), std::max(penX_, x) + 1, std::max(penY_, y) + 1});
  penX_ = x;
  penY_ = y;
}

namespace {

// Branch-free on rows that cannot overlap, so the compiler turns it into
// vector code: a frame may compose the whole panel at every step.
void ComposeRow(const std::uint32_t* __restrict cells, const std::uint32_t* __restrict agents,
                std::uint32_t* __restrict out, int n) {
  for (int i = 0; i < n; ++i) {
    const std::uint32_t a = agents[i], c = cells[i];
    // White wraps 0 - 1 to all ones and selects the cell pixel; any other value gives 0 and
    // selects the agent pixel.
    const std::uint32_t seeThrough = 0u - static_cast<std::uint32_t>(a == kWhitePixel);
    out[i] = (c & seeThrough) | (a & ~seeThrough);
  }
}

}  // namespace

void Compose(const TRasterImage& cells, const TRasterImage& agents, TRasterImage& out, TRect area) {
  // Clipped to out alone, so both layers must cover the area as well, and out must be a separate
  // image.
  area = out.Clip(area);
  if (area.Empty()) return;
  for (int y = area.Top; y < area.Bottom; ++y) {
    ComposeRow(cells.Row(y) + area.Left, agents.Row(y) + area.Left, out.Row(y) + area.Left, area.Right - area.Left);
  }
  out.MarkDirty(area);
}

}  // namespace torvella
