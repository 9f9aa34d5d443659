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
//
// The layers are drawn lazily. The agents are drawn only when a picture is
// read, from the agents as they stood at the last drawing point of the
// set-up or step (kept before the move changes them); the cells the decay
// pass lowered are painted then too, wherever the cells' squares do not
// overlap (where they do, at cell sizes 3 and 7, the last-drawn neighbour
// shows, so the cells are painted at every step). Every reader below brings
// the layers up to date first, so a picture is exactly the one that drawing
// at every step would give, whenever it is read. Until then the
// presentation reads the world's cells and agents: take pictures while the
// world lives.
//
// Reading a picture:
//   ComposedPicture()       the composed picture, a copy
//   RenderPicture(out, r)   composes area r into a buffer of the layers' size
//   CellLayer(), AgentLayer()  the layers themselves
//   TakeDirty()             the area painted since the last call (a window
//                           repaints it)
//   EnsureLayers()          only brings both layers up to date
// Each is cheap when nothing is left to draw; a window that runs many steps
// per frame pays for the agents once per frame.
class TRasterPresentation : public TPresentation {
 public:
  // width, height: the drawing panel's size, which both layers take.
  TRasterPresentation(int width, int height);

  void CreateLayers() override;
  void ReleaseLayers() override;
  void DrawCell(TCell& cell) override;
  void DrawLoweredCells(TCellStore& store, const std::uint64_t* lowered, std::size_t blocks, bool shadesLeft) override;
  bool WaitsToPaintLowered() const override { return cellsPending_ && shadesLate_; }
  void NoteLoweredCells(const std::int32_t* cells, std::size_t count) override;
  // True where the cells wait for a picture: their shades can be worked
  // out then, for only the cells lowered since the last picture.
  bool CanWorkOutShades(const TCellStore& store) override { return hasLayers_ && CellsCanWait(store); }
  // Draws at once, over the agents of the last drawing point.
  void DrawAgent(const TAgent& agent) override;
  // Whites the layer at once and forgets the agents of the last drawing
  // point.
  void WipeAgentLayer() override;
  bool DrawsAgentsLazily() const override { return true; }
  void AgentsAtDrawingPoint(const std::vector<TAgent>& agents) override;
  TAgentPose* KeepAgentPoses() override;
  void CatchUp() override { EnsureLayers(); }
  void EnablePanel() override;
  void ClearChart() override;
  void ResetChart(int stepCount) override;
  void PlotMarked(int stepCount, int count, double lastMarked) override;
  void ShowStepCount(int stepCount) override;

  bool HasLayers() const { return hasLayers_; }
  // Both layers up to date.
  void EnsureLayers() const {
    EnsureCellLayer();
    EnsureAgentLayer();
  }
  void EnsureCellLayer() const;
  void EnsureAgentLayer() const;
  const TRasterImage& CellLayer() const {
    EnsureCellLayer();
    return cellLayer_;
  }
  const TRasterImage& AgentLayer() const {
    EnsureAgentLayer();
    return agentLayer_;
  }
  TChartData& Chart() { return chart_; }
  const TChartData& Chart() const { return chart_; }
  bool PanelEnabled() const { return panelEnabled_; }
  // The last step count shown, or -1 before the first step.
  int ShownStepCount() const { return shownSteps_; }

  // The composed picture of both layers (white without layers).
  TRasterImage ComposedPicture() const;
  // Composes area (clipped) of both layers into out, which must have the
  // layers' size; without layers nothing is written.
  void RenderPicture(TRasterImage& out, TRect area) const;
  // Everything painted on either layer since the last call.
  TRect TakeDirty();

  // Optional hooks for a window.
  std::function<void(int)> OnStepCount;
  std::function<void()> OnPanelEnabled;

 private:
  void DrawPose(const TAgentPose& pose) const;
  void WipeDrawnAgents() const;
  void PaintCells(TCellStore& store, const std::uint64_t* cells, std::size_t blocks) const;
  bool CellsCanWait(const TCellStore& store);
  void WorkOutShades() const;

  int width_, height_;
  bool hasLayers_ = false;
  bool panelEnabled_ = false;
  int shownSteps_ = -1;
  // The layers and what is needed to bring them up to date are a cache of
  // the world's picture: readers that only look fill them in.
  mutable TRasterImage cellLayer_, agentLayer_;
  mutable TRasterCanvas cellCanvas_{cellLayer_}, agentCanvas_{agentLayer_};
  TChartData chart_;
  // Finished agent pictures per heading step, for one radius.
  struct TStamp {
    std::vector<int> X, Y;
    std::vector<std::uint32_t> Color;
    std::vector<std::ptrdiff_t> Offset;  // Y * layer width + X
    TRect Box;                           // relative to the agent's pixel
  };
  // New or released layers: no agents or cells are left to draw on them.
  void ForgetPendingDrawing();
  void BuildStamps(int radius) const;
  mutable std::array<TStamp, 9> stamps_;
  mutable int stampRadius_ = -1;
  mutable int stampStride_ = -1;
  // What the agents painted since the last wipe; wiping only those pixels
  // gives the same white layer as wiping all of it.
  struct TStampedAgent {
    std::ptrdiff_t Origin;
    int Stamp;
    int X, Y;
  };
  mutable std::vector<TStampedAgent> stampedAgents_;
  mutable std::vector<TRect> clippedAgents_;
  // The agents of the last drawing point not yet on the layer: the world's
  // own (until it moves them) or their kept poses.
  enum class TAgentSource { kDrawn, kLive, kKept };
  mutable TAgentSource agentSource_ = TAgentSource::kDrawn;
  const std::vector<TAgent>* liveAgents_ = nullptr;
  std::vector<TAgentPose> poses_;
  // Cells lowered since the layer was last brought up to date, one bit each
  // as in the pass's masks, when the squares cannot overlap.
  enum class TCellLayout { kUnknown, kApart, kOverlapping };
  TCellLayout cellLayout_ = TCellLayout::kUnknown;
  bool cellsArePixels_ = false;
  TCellStore* pendingStore_ = nullptr;
  mutable std::vector<std::uint64_t> pendingCells_;
  mutable bool cellsPending_ = false;
  bool shadesLate_ = false;  // the pass left the waiting cells' Shade to this
  TRect pendingDirty_;
};

}  // namespace torvella
