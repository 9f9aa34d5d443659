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
  if (hasLayers_) cell.Draw(cellCanvas_);
}

void TRasterPresentation::DrawAgent(const TAgent& agent) {
  if (!hasLayers_) return;
  agent.Draw(agentCanvas_);
  // The disc's box and the heading line both lie within this square.
  const int reach = std::max(agent.Radius, 6) + 1;
  const TRect area{agent.PixelX - reach, agent.PixelY - reach, agent.PixelX + reach + 1, agent.PixelY + reach + 1};
  if (agentAreasOverflow_) return;
  const auto budget = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) / (4 * reach * reach);
  if (agentAreas_.size() >= budget) {
    agentAreasOverflow_ = true;  // wiping everything is cheaper than many small wipes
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
