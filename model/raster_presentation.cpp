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
  agentAreas_.clear();
  agentAreaPixels_ = 0;
  agentAreasOverflow_ = false;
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
void TRasterPresentation::DrawLoweredCells(TCellStore& store, const std::uint64_t* lowered, std::size_t blocks) {
  if (!hasLayers_) return;
  std::int32_t* chem = store.Chemical.data();
  std::int32_t* shade = store.Shade.data();
  const std::int32_t* size = store.Size.data();
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::uint64_t bits = lowered[b]; bits; bits &= bits - 1) {
      const int i = static_cast<int>(b * TCellStore::kBlockCells) + __builtin_ctzll(bits);
      if (chem[i] > 255) chem[i] = 255;
      shade[i] = 255 - chem[i];
      if (size[i] > 0) {
        TCell cell(store, i);
        cell.DrawOn(cellCanvas_);
      }
    }
  }
}

void TRasterPresentation::DrawAgent(const TAgent& agent) {
  if (!hasLayers_) return;
  agent.Draw(agentCanvas_);
  if (agentAreasOverflow_) return;
  // What the drawing covered: the disc's box and the heading line.
  const TOffset d = HeadingStep(agent.Heading);
  const int r = agent.Radius, x = agent.PixelX, y = agent.PixelY;
  TRect area{x - r, y - r, x + r, y + r};
  area.Unite({std::min(x, x + 6 * d.dx), std::min(y, y + 6 * d.dy), std::max(x, x + 6 * d.dx) + 1,
              std::max(y, y + 6 * d.dy) + 1});
  const int areaPixels = std::max(1, (area.Right - area.Left) * (area.Bottom - area.Top));
  agentAreaPixels_ += areaPixels;
  if (agentAreaPixels_ > static_cast<long long>(width_) * height_ / 2) {
    agentAreasOverflow_ = true;  // one full wipe is cheaper than many small ones
    return;
  }
  agentAreas_.push_back(area);
}

void TRasterPresentation::WipeAgentLayer() {
  if (!hasLayers_) return;
  if (agentAreasOverflow_) {
    agentLayer_.Fill({0, 0, width_, height_}, kWhitePixel);
  } else {
    for (const TRect& r : agentAreas_) agentLayer_.Fill(r, kWhitePixel);
  }
  agentAreas_.clear();
  agentAreaPixels_ = 0;
  agentAreasOverflow_ = false;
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
