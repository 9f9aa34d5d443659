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

// Paints the squares of the lowered cells. Cells of one world share one
// square size, so the loop is compiled per size (Side = 2 * Size) and the
// square unrolls into a few stores; a cell of another size, or one whose
// square leaves the layer, goes through the canvas, which cuts it.
template <int Side>
void PaintLoweredSquares(TCellStore& store, const std::uint64_t* lowered, std::size_t blocks, TRasterImage& layer,
                         TRasterCanvas& canvas) {
  const std::int32_t* shade = store.Shade.data();
  const std::int32_t* size = store.Size.data();
  const std::int32_t* px = store.PositionX.data();
  const std::int32_t* py = store.PositionY.data();
  const std::uint8_t* centre = store.IsCenter.data();
  std::uint32_t* pixels = layer.Row(0);
  const int w = layer.Width(), h = layer.Height();
  int left = w, top = h, right = 0, bottom = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::uint64_t bits = lowered[b]; bits; bits &= bits - 1) {
      const int i = static_cast<int>(b * TCellStore::kBlockCells) + __builtin_ctzll(bits);
      const int r = size[i];
      if (r <= 0) continue;  // an empty square paints nothing
      const int x1 = px[i] - r, y1 = py[i] - r;
      if (2 * r == Side && x1 >= 0 && y1 >= 0 && x1 + Side <= w && y1 + Side <= h) {
        const std::uint32_t grey = 0xFF000000u | static_cast<std::uint32_t>(shade[i]) * 0x010101u;
        PaintSquareInside<Side>(pixels + static_cast<std::ptrdiff_t>(y1) * w + x1, w, grey,
                                centre[i] ? ToPixel(clGreen) : grey);
        left = std::min(left, x1);
        top = std::min(top, y1);
        right = std::max(right, x1 + Side);
        bottom = std::max(bottom, y1 + Side);
      } else {
        TCell cell(store, i);
        cell.DrawOn(canvas);
      }
    }
  }
  layer.MarkDirty({left, top, right, bottom});
}

}  // namespace

void TRasterPresentation::DrawLoweredCells(TCellStore& store, const std::uint64_t* lowered, std::size_t blocks) {
  // The pass has capped the cells and set their Shade; what is left is the
  // squares, and at cell size 1 there are none.
  if (!hasLayers_ || store.CellsWithSquares == 0) return;
  // The size of the first cell stands for the world's.
  const int side = store.Size.empty() ? 0 : 2 * store.Size[0];
  switch (side) {
    case 2: return PaintLoweredSquares<2>(store, lowered, blocks, cellLayer_, cellCanvas_);
    case 4: return PaintLoweredSquares<4>(store, lowered, blocks, cellLayer_, cellCanvas_);
    case 6: return PaintLoweredSquares<6>(store, lowered, blocks, cellLayer_, cellCanvas_);
    case 8: return PaintLoweredSquares<8>(store, lowered, blocks, cellLayer_, cellCanvas_);
    case 10: return PaintLoweredSquares<10>(store, lowered, blocks, cellLayer_, cellCanvas_);
    default: return PaintLoweredSquares<-1>(store, lowered, blocks, cellLayer_, cellCanvas_);
  }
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
