#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "chart_data.h"
#include "presentation.h"
#include "raster.h"

namespace torvella {

// Shows a world on two raster layers and a chart's data, with no window:
// the headless runner writes its pictures from it and the window displays
// the very same buffers.
class TRasterPresentation : public TPresentation {
 public:
  // width, height: the drawing panel's size, which both layers take.
  TRasterPresentation(int width, int height);

  void CreateLayers() override;
  void ReleaseLayers() override;
  void DrawCell(TCell& cell) override;
  void DrawLoweredCells(TCellStore& store, const std::uint64_t* lowered, std::size_t blocks) override;
  void DrawAgent(const TAgent& agent) override;
  void WipeAgentLayer() override;
  void EnablePanel() override;
  void ClearChart() override;
  void ResetChart(int stepCount) override;
  void PlotMarked(int stepCount, int count, double lastMarked) override;
  void ShowStepCount(int stepCount) override;

  bool HasLayers() const { return hasLayers_; }
  const TRasterImage& CellLayer() const { return cellLayer_; }
  const TRasterImage& AgentLayer() const { return agentLayer_; }
  TChartData& Chart() { return chart_; }
  const TChartData& Chart() const { return chart_; }
  bool PanelEnabled() const { return panelEnabled_; }
  // The last step count shown, or -1 before the first step.
  int ShownStepCount() const { return shownSteps_; }

  // The composed picture of both layers.
  TRasterImage ComposedPicture() const;
  // Everything painted on either layer since the last call.
  TRect TakeDirty();

  // Optional hooks for a window.
  std::function<void(int)> OnStepCount;
  std::function<void()> OnPanelEnabled;

 private:
  int width_, height_;
  bool hasLayers_ = false;
  bool panelEnabled_ = false;
  int shownSteps_ = -1;
  TRasterImage cellLayer_, agentLayer_;
  TRasterCanvas cellCanvas_{cellLayer_}, agentCanvas_{agentLayer_};
  TChartData chart_;
  // Finished agent pictures per heading step, for one radius.
  struct TStamp {
    std::vector<int> X, Y;
    std::vector<std::uint32_t> Color;
    std::vector<std::ptrdiff_t> Offset;  // Y * layer width + X
    TRect Box;                           // relative to the agent's pixel
  };
  void BuildStamps(int radius);
  std::array<TStamp, 9> stamps_;
  int stampRadius_ = -1;
  int stampStride_ = -1;
  // What the agents painted since the last wipe; wiping only those pixels
  // gives the same white layer as wiping all of it.
  struct TStampedAgent {
    std::ptrdiff_t Origin;
    int Stamp;
    int X, Y;
  };
  std::vector<TStampedAgent> stampedAgents_;
  std::vector<TRect> clippedAgents_;
  TRect pendingDirty_;
};

}  // namespace torvella
