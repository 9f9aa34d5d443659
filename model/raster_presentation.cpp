#include "raster_presentation.h"

#include "agent.h"
#include "cell.h"

namespace torvella {

TRasterPresentation::TRasterPresentation(int width, int height) : width_(width), height_(height) {}

void TRasterPresentation::CreateLayers() {
  cellLayer_.Reset(width_, height_, clWhite);
  agentLayer_.Reset(width_, height_, clWhite);
  cellCanvas_ = TRasterCanvas(cellLayer_);
  agentCanvas_ = TRasterCanvas(agentLayer_);
  stampedAgents_.clear();
  clippedAgents_.clear();
  hasLayers_ = true;
}

void TRasterPresentation::ReleaseLayers() {
  pendingDirty_.Unite({0, 0, width_, height_});
  cellLayer_ = TRasterImage();
  agentLayer_ = TRasterImage();
  hasLayers_ = false;
}

void TRasterPresentation::DrawCell(TCell& cell) {
  if (hasLayers_) cell.DrawOn(cellCanvas_);
}

// The same as DrawCell for each lowered cell, reading the fields straight
// from their arrays. The pass has already applied the cap.
namespace {

// Cells of one world all have the same square; painting it through a
// function chosen once keeps the per-cell work to a few stores.
using TPaintSquare = void (*)(std::uint32_t*, std::ptrdiff_t, std::uint32_t, std::uint32_t);

TPaintSquare SquarePainter(int side) {
  switch (side) {
    case 2: return PaintSquareInside<2>;
    case 4: return PaintSquareInside<4>;
    case 6: return PaintSquareInside<6>;
    case 8: return PaintSquareInside<8>;
    case 10: return PaintSquareInside<10>;
    default: return nullptr;
  }
}

}  // namespace

void TRasterPresentation::DrawLoweredCells(TCellStore& store, const std::uint64_t* lowered, std::size_t blocks) {
  if (!hasLayers_ || store.CellsWithSquares == 0) return;
  const std::int32_t* shade = store.Shade.data();
  const std::int32_t* size = store.Size.data();
  const std::int32_t* px = store.PositionX.data();
  const std::int32_t* py = store.PositionY.data();
  const std::uint8_t* centre = store.IsCenter.data();
  std::uint32_t* pixels = cellLayer_.Row(0);
  const int w = cellLayer_.Width(), h = cellLayer_.Height();
  int left = w, top = h, right = 0, bottom = 0;  // what the fast path painted
  int paintedSide = -1;
  TPaintSquare paint = nullptr;
  // The pass has capped the cells and set their Shade; what is left is the
  // squares, and at cell size 1 they are empty.
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::uint64_t bits = lowered[b]; bits; bits &= bits - 1) {
      const int i = static_cast<int>(b * TCellStore::kBlockCells) + __builtin_ctzll(bits);
      const int r = size[i];
      if (r <= 0) continue;  // an empty square paints nothing
      const int x1 = px[i] - r, y1 = py[i] - r, side = 2 * r;
      if (side != paintedSide) {
        paintedSide = side;
        paint = SquarePainter(side);
      }
      if (paint && x1 >= 0 && y1 >= 0 && x1 + side <= w && y1 + side <= h) {
        const std::uint32_t grey = 0xFF000000u | static_cast<std::uint32_t>(shade[i]) * 0x010101u;
        paint(pixels + static_cast<std::ptrdiff_t>(y1) * w + x1, w, grey, centre[i] ? ToPixel(clGreen) : grey);
        left = std::min(left, x1);
        top = std::min(top, y1);
        right = std::max(right, x1 + side);
        bottom = std::max(bottom, y1 + side);
      } else {
        TCell cell(store, i);
        cell.DrawOn(cellCanvas_);  // the canvas cuts what lies off the layer
      }
    }
  }
  cellLayer_.MarkDirty({left, top, right, bottom});
}

// An agent's picture, disc and heading line, depends only on its radius and
// the heading's unit step. For the common radius the finished pixels of each
// of the nine steps are worked out once, by drawing on a scratch canvas, and
// an agent wholly on the layer is then stamped in one pass; the wipe later
// turns exactly those pixels white again.
void TRasterPresentation::BuildStamps(int radius) {
  stampRadius_ = radius;
  const int reach = std::max(radius, 6) + 1;
  const int side = 2 * reach + 1;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      TStamp& stamp = stamps_[static_cast<std::size_t>((dy + 1) * 3 + dx + 1)];
      stamp = {};
      TRasterImage scratch(side, side, clWhite);
      TRasterCanvas canvas(scratch);
      TAgent probe;
      probe.PixelX = probe.PixelY = reach;
      probe.Radius = radius;
      // A heading whose step is (dx, dy); (0, 0) never occurs.
      for (int h = 0; h < 360; ++h) {
        if (HeadingStep(h) == TOffset{dx, dy}) {
          probe.Heading = h;
          break;
        }
      }
      if (dx == 0 && dy == 0) continue;
      probe.Draw(canvas);
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          if (scratch.Row(y)[x] == kWhitePixel) continue;
          stamp.X.push_back(x - reach);
          stamp.Y.push_back(y - reach);
          stamp.Color.push_back(scratch.Row(y)[x]);
          stamp.Box.Unite({x - reach, y - reach, x - reach + 1, y - reach + 1});
        }
      }
    }
  }
  stampStride_ = -1;
}

void TRasterPresentation::DrawAgent(const TAgent& agent) {
  if (!hasLayers_) return;
  if (agent.Radius != stampRadius_) BuildStamps(agent.Radius);
  if (stampStride_ != width_) {
    stampStride_ = width_;
    for (TStamp& stamp : stamps_) {
      stamp.Offset.resize(stamp.X.size());
      for (std::size_t k = 0; k < stamp.X.size(); ++k) stamp.Offset[k] = stamp.Y[k] * width_ + stamp.X[k];
    }
  }
  const TOffset d = HeadingStep(agent.Heading);
  const std::size_t which = static_cast<std::size_t>((d.dy + 1) * 3 + d.dx + 1);
  const TStamp& stamp = stamps_[which];
  const int x = agent.PixelX, y = agent.PixelY;
  const TRect box{x + stamp.Box.Left, y + stamp.Box.Top, x + stamp.Box.Right, y + stamp.Box.Bottom};
  if (!(box.Left >= 0 && box.Top >= 0 && box.Right <= width_ && box.Bottom <= height_)) {
    // Near the edge the canvas cuts the picture; wipe its whole box later.
    agent.Draw(agentCanvas_);
    clippedAgents_.push_back(box);
    return;
  }
  const std::ptrdiff_t origin = static_cast<std::ptrdiff_t>(y) * width_ + x;
  std::uint32_t* pixels = agentLayer_.Row(0) + origin;
  for (std::size_t k = 0; k < stamp.Offset.size(); ++k) pixels[stamp.Offset[k]] = stamp.Color[k];
  agentLayer_.MarkDirty(box);
  stampedAgents_.push_back({origin, static_cast<int>(which), x, y});
}

void TRasterPresentation::WipeAgentLayer() {
  if (!hasLayers_) return;
  const std::size_t stampPixels = stampedAgents_.size() * stamps_[5].Offset.size();
  if (stampPixels > static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) / 2) {
    agentLayer_.Fill({0, 0, width_, height_}, kWhitePixel);  // cheaper than many small wipes
  } else {
    std::uint32_t* pixels = agentLayer_.Row(0);
    for (const TStampedAgent& a : stampedAgents_) {
      const TStamp& stamp = stamps_[static_cast<std::size_t>(a.Stamp)];
      for (std::ptrdiff_t off : stamp.Offset) pixels[a.Origin + off] = kWhitePixel;
      agentLayer_.MarkDirty({a.X + stamp.Box.Left, a.Y + stamp.Box.Top, a.X + stamp.Box.Right,
                             a.Y + stamp.Box.Bottom});
    }
    for (const TRect& r : clippedAgents_) agentLayer_.Fill(r, kWhitePixel);
  }
  stampedAgents_.clear();
  clippedAgents_.clear();
}

void TRasterPresentation::EnablePanel() {
  panelEnabled_ = true;
  if (OnPanelEnabled) OnPanelEnabled();
}

void TRasterPresentation::ClearChart() { torvella::ClearChart(chart_); }

void TRasterPresentation::ResetChart(int stepCount) { torvella::ResetChart(chart_, stepCount); }

void TRasterPresentation::PlotMarked(int stepCount, int count, double lastMarked) {
  torvella::PlotMarked(chart_, stepCount, count, lastMarked);
}

void TRasterPresentation::ShowStepCount(int stepCount) {
  shownSteps_ = stepCount;
  if (OnStepCount) OnStepCount(stepCount);
}

TRasterImage TRasterPresentation::ComposedPicture() const {
  TRasterImage out(width_, height_, clWhite);
  if (hasLayers_) Compose(cellLayer_, agentLayer_, out, {0, 0, width_, height_});
  return out;
}

TRect TRasterPresentation::TakeDirty() {
  TRect d = pendingDirty_;
  pendingDirty_ = {};
  d.Unite(cellLayer_.TakeDirty());
  d.Unite(agentLayer_.TakeDirty());
  return d;
}

}  // namespace torvella
