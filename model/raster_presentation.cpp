#include "raster_presentation.h"

#include <algorithm>

#include "agent.h"
#include "cell.h"

namespace torvella {

TRasterPresentation::TRasterPresentation(int width, int height) : width_(width), height_(height) {}

void TRasterPresentation::CreateLayers() {
  cellLayer_.Reset(width_, height_, clWhite);
  agentLayer_.Reset(width_, height_, clWhite);
  cellCanvas_ = TRasterCanvas(cellLayer_);
  agentCanvas_ = TRasterCanvas(agentLayer_);
  ForgetPendingDrawing();
  hasLayers_ = true;
}

void TRasterPresentation::ReleaseLayers() {
  pendingDirty_.Unite({0, 0, width_, height_});
  cellLayer_ = TRasterImage();
  agentLayer_ = TRasterImage();
  ForgetPendingDrawing();
  pendingCells_.shrink_to_fit();
  hasLayers_ = false;
}

void TRasterPresentation::ForgetPendingDrawing() {
  stampedAgents_.clear();
  clippedAgents_.clear();
  agentSource_ = TAgentSource::kDrawn;
  liveAgents_ = nullptr;
  cellLayout_ = TCellLayout::kUnknown;
  cellsArePixels_ = false;
  pendingStore_ = nullptr;
  pendingCells_.clear();
  cellsPending_ = false;
  shadesLate_ = false;
}

void TRasterPresentation::DrawCell(TCell& cell) {
  if (hasLayers_) cell.DrawOn(cellCanvas_);
}

namespace {

// Paints the squares of the cells whose bits are set, from their Shade (the
// decay pass has already capped them and set it), in row-major order: the
// same pixels as TCell::Draw at the moment the pass lowered them. Cells of
// one world share one square size, so the loop is compiled per size (Side =
// 2 * Size, or 1 for the one-pixel cells of Size 0) and the square unrolls
// into a few stores; a cell of another size, or one whose square leaves the
// layer, goes through the canvas, which cuts it.
template <int Side>
void PaintSquares(const TCellStore& store, const std::uint64_t* cells, std::size_t blocks, TRasterImage& layer,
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
    for (std::uint64_t bits = cells[b]; bits; bits &= bits - 1) {
      const int i = static_cast<int>(b * TCellStore::kBlockCells) + __builtin_ctzll(bits);
      const int r = size[i];
      if (r < 0) continue;  // an empty square paints nothing
      const int side = CellSquareSide(r);
      const int x1 = px[i] - r, y1 = py[i] - r;
      const TColor grey = GreyLevel(shade[i]);
      if (side == Side && x1 >= 0 && y1 >= 0 && x1 + Side <= w && y1 + Side <= h) {
        PaintSquareInside<Side>(pixels + static_cast<std::ptrdiff_t>(y1) * w + x1, w, ToPixel(grey),
                                centre[i] ? ToPixel(clGreen) : ToPixel(grey));
        left = std::min(left, x1);
        top = std::min(top, y1);
        right = std::max(right, x1 + Side);
        bottom = std::max(bottom, y1 + Side);
      } else {
        canvas.SetPenWidth(0);
        canvas.SetPenColor(grey);
        canvas.SetBrushColor(centre[i] ? clGreen : grey);
        canvas.Rectangle(x1, y1, x1 + side, y1 + side);
      }
    }
  }
  layer.MarkDirty({left, top, right, bottom});
}

}  // namespace

void TRasterPresentation::PaintCells(TCellStore& store, const std::uint64_t* cells, std::size_t blocks) const {
  if (cellsArePixels_) {
    // Cell i is pixel i of the layer: only its grey is left to write.
    std::uint32_t* pixels = cellLayer_.Row(0);
    const std::int32_t* shade = store.Shade.data();
    std::size_t first = blocks, last = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
      if (!cells[b]) continue;
      first = std::min(first, b);
      last = b;
      for (std::uint64_t bits = cells[b]; bits; bits &= bits - 1) {
        const std::size_t i = b * TCellStore::kBlockCells + static_cast<std::size_t>(__builtin_ctzll(bits));
        pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(shade[i]) * 0x010101u;
      }
    }
    if (first <= last) {
      const int top = static_cast<int>(first * TCellStore::kBlockCells / static_cast<std::size_t>(width_));
      const int bottom = static_cast<int>(((last + 1) * TCellStore::kBlockCells - 1) / static_cast<std::size_t>(width_));
      cellLayer_.MarkDirty({0, top, width_, bottom + 1});
    }
    return;
  }
  // The size of the first cell stands for the world's.
  const int side = store.Size.empty() || store.Size[0] < 0 ? 0 : CellSquareSide(store.Size[0]);
  switch (side) {
    case 1: return PaintSquares<1>(store, cells, blocks, cellLayer_, cellCanvas_);
    case 2: return PaintSquares<2>(store, cells, blocks, cellLayer_, cellCanvas_);
    case 4: return PaintSquares<4>(store, cells, blocks, cellLayer_, cellCanvas_);
    case 6: return PaintSquares<6>(store, cells, blocks, cellLayer_, cellCanvas_);
    case 8: return PaintSquares<8>(store, cells, blocks, cellLayer_, cellCanvas_);
    case 10: return PaintSquares<10>(store, cells, blocks, cellLayer_, cellCanvas_);
    default: return PaintSquares<-1>(store, cells, blocks, cellLayer_, cellCanvas_);
  }
}

// Painting a lowered cell later, from its Shade, gives its pixels as they
// would have been, as long as no other square covers any of them: a cell's
// Shade changes only when it is drawn. That holds for a grid of one square
// size no larger than the distance between cells; squares larger than that
// overlap, and which of two neighbours shows depends on which was drawn
// last, so those cells are painted at once. Checked once per set-up.
bool TRasterPresentation::CellsCanWait(const TCellStore& store) {
  if (cellLayout_ != TCellLayout::kUnknown) return cellLayout_ == TCellLayout::kApart;
  cellLayout_ = TCellLayout::kOverlapping;
  const std::size_t n = store.Size.size();
  if (n == 0 || store.Cols <= 0 || n != static_cast<std::size_t>(store.Cols) * static_cast<std::size_t>(store.Rows)) {
    return false;
  }
  const int r = store.Size[0];
  if (r < 0) return false;
  const int side = CellSquareSide(r);
  const int pitchX = store.Cols > 1 ? store.PositionX[1] - store.PositionX[0] : side;
  const int pitchY = store.Rows > 1 ? store.PositionY[static_cast<std::size_t>(store.Cols)] - store.PositionY[0] : side;
  if (pitchX < side || pitchY < side) return false;
  for (int row = 0, i = 0; row < store.Rows; ++row) {
    for (int column = 0; column < store.Cols; ++column, ++i) {
      if (store.Size[i] != r || store.PositionX[i] != store.PositionX[0] + column * pitchX ||
          store.PositionY[i] != store.PositionY[0] + row * pitchY) {
        return false;
      }
    }
  }
  cellLayout_ = TCellLayout::kApart;
  // At cell size 1 the cells are the layer's pixels, in the same order.
  cellsArePixels_ = r == 0 && pitchX == 1 && pitchY == 1 && store.PositionX[0] == 0 && store.PositionY[0] == 0 &&
                    store.Cols == width_ && store.Rows == height_;
  return true;
}

void TRasterPresentation::DrawLoweredCells(TCellStore& store, const std::uint64_t* lowered, std::size_t blocks,
                                           bool shadesLeft) {
  if (!hasLayers_) return;
  if (!CellsCanWait(store)) return PaintCells(store, lowered, blocks);
  if (pendingCells_.size() < blocks) pendingCells_.resize(blocks, 0);
  std::uint64_t any = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    pendingCells_[b] |= lowered[b];
    any |= lowered[b];
  }
  if (any) {
    pendingStore_ = &store;
    cellsPending_ = true;
    shadesLate_ = shadesLeft;
  }
}

void TRasterPresentation::NoteLoweredCells(const std::int32_t* cells, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const auto i = static_cast<std::size_t>(cells[k]);
    pendingCells_[TCellStore::BlockOf(i)] |= TCellStore::BitOf(i);
  }
}

// The Shade of every cell waiting to be painted, as the pass would have
// set it: 255 - its level, the cap already applied, unless an agent
// deposited on the cell since the pass, in which case the first deposit
// saved it, or, lowering lazily, noted the level it found.
void TRasterPresentation::WorkOutShades() const {
  TCellStore& store = *pendingStore_;
  std::int32_t* shade = store.Shade.data();
  for (std::size_t b = 0; b < pendingCells_.size(); ++b) {
    for (std::uint64_t bits = pendingCells_[b] & ~store.Deposited[b]; bits; bits &= bits - 1) {
      const int i = static_cast<int>(b * TCellStore::kBlockCells) + __builtin_ctzll(bits);
      shade[static_cast<std::size_t>(i)] = kChemicalCap - store.Level(i);
    }
  }
  // Last to first, so that a cell's first deposit has the last word.
  const auto& deposits = store.DepositsSincePass;
  for (auto d = deposits.rbegin(); d != deposits.rend(); ++d) {
    const auto i = static_cast<std::size_t>(d->Cell);
    if (pendingCells_[TCellStore::BlockOf(i)] & TCellStore::BitOf(i)) {
      shade[i] = TCellStore::ShadeOf(d->Level);
    }
  }
}

void TRasterPresentation::EnsureCellLayer() const {
  if (!cellsPending_) return;
  cellsPending_ = false;
  if (shadesLate_) WorkOutShades();
  PaintCells(*pendingStore_, pendingCells_.data(), pendingCells_.size());
  std::fill(pendingCells_.begin(), pendingCells_.end(), 0);
}

// An agent's picture, disc and heading line, depends only on its radius and
// the heading's unit step. For the common radius the finished pixels of each
// of the nine steps are worked out once, by drawing on a scratch canvas, and
// an agent wholly on the layer is then stamped in one pass; the wipe later
// turns exactly those pixels white again.
void TRasterPresentation::BuildStamps(int radius) const {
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
      probe.SetPixelX(reach);
      probe.SetPixelY(reach);
      probe.SetRadius(radius);
      // A heading whose step is (dx, dy); (0, 0) never occurs.
      for (int h = 0; h < 360; ++h) {
        if (HeadingStep(h) == TOffset{dx, dy}) {
          probe.SetHeading(h);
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

void TRasterPresentation::DrawPose(const TAgentPose& agent) const {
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
    TAgent whole;
    whole.SetPixelX(x);
    whole.SetPixelY(y);
    whole.SetRadius(agent.Radius);
    whole.SetHeading(agent.Heading);
    whole.Draw(agentCanvas_);
    clippedAgents_.push_back(box);
    return;
  }
  const std::ptrdiff_t origin = static_cast<std::ptrdiff_t>(y) * width_ + x;
  std::uint32_t* pixels = agentLayer_.Row(0) + origin;
  for (std::size_t k = 0; k < stamp.Offset.size(); ++k) pixels[stamp.Offset[k]] = stamp.Color[k];
  agentLayer_.MarkDirty(box);
  stampedAgents_.push_back({origin, static_cast<int>(which), x, y});
}

void TRasterPresentation::DrawAgent(const TAgent& agent) {
  if (!hasLayers_) return;
  EnsureAgentLayer();
  DrawPose({agent.PixelX(), agent.PixelY(), agent.Radius(), agent.Heading()});
}

void TRasterPresentation::WipeDrawnAgents() const {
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

void TRasterPresentation::WipeAgentLayer() {
  if (!hasLayers_) return;
  agentSource_ = TAgentSource::kDrawn;  // what was left to draw would be wiped
  WipeDrawnAgents();
}

void TRasterPresentation::AgentsAtDrawingPoint(const std::vector<TAgent>& agents) {
  if (!hasLayers_) return;
  liveAgents_ = &agents;
  agentSource_ = TAgentSource::kLive;
}

TAgentPose* TRasterPresentation::KeepAgentPoses() {
  if (agentSource_ != TAgentSource::kLive) return nullptr;
  poses_.resize(liveAgents_->size());
  agentSource_ = TAgentSource::kKept;
  return poses_.data();
}

// The wipe and the drawing that every step would have done, done once for
// the agents of the last drawing point.
void TRasterPresentation::EnsureAgentLayer() const {
  if (agentSource_ == TAgentSource::kDrawn) return;
  WipeDrawnAgents();
  if (agentSource_ == TAgentSource::kLive) {
    for (const TAgent& a : *liveAgents_) DrawPose({a.PixelX(), a.PixelY(), a.Radius(), a.Heading()});
  } else {
    for (const TAgentPose& p : poses_) DrawPose(p);
  }
  agentSource_ = TAgentSource::kDrawn;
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
  RenderPicture(out, {0, 0, width_, height_});
  return out;
}

void TRasterPresentation::RenderPicture(TRasterImage& out, TRect area) const {
  if (!hasLayers_ || out.Width() != width_ || out.Height() != height_) return;
  EnsureLayers();
  Compose(cellLayer_, agentLayer_, out, area);
}

TRect TRasterPresentation::TakeDirty() {
  EnsureLayers();
  TRect d = pendingDirty_;
  pendingDirty_ = {};
  d.Unite(cellLayer_.TakeDirty());
  d.Unite(agentLayer_.TakeDirty());
  return d;
}

}  // namespace torvella
