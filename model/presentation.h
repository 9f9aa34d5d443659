#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cell.h"

namespace torvella {

class TAgent;

// What an agent's picture depends on, as it stood when it was to be drawn.
struct TAgentPose {
  int PixelX = 0;
  int PixelY = 0;
  int Radius = 0;
  int Heading = 0;
};

// Everything the simulation asks of whoever shows it, called at fixed points
// of the set-up and the step. The world works without one (headless runs);
// the window and the headless picture writer implement it.
class TPresentation {
 public:
  virtual ~TPresentation() = default;

  // Set-up: fresh white layers, before any cell is created.
  virtual void CreateLayers() = 0;
  // Release: the cell layer, then the agent layer.
  virtual void ReleaseLayers() = 0;
  // Paint a cell on the cell layer (TCell::Draw on its canvas).
  virtual void DrawCell(TCell& cell) = 0;
  // The decay pass's redraw: every cell it lowered, in row-major order.
  // Bit i of lowered[b] stands for cell b * kBlockCells + i. The pass has
  // already done the cell's part of the drawing: the cap, and Shade unless
  // it left the shades to this presentation (shadesLeft; see
  // CanWorkOutShades). So a presentation may override this with a faster
  // loop that only paints.
  virtual void DrawLoweredCells(TCellStore& store, const std::uint64_t* lowered, std::size_t blocks,
                                bool /*shadesLeft*/) {
    for (std::size_t b = 0; b < blocks; ++b) {
      for (std::uint64_t bits = lowered[b]; bits; bits &= bits - 1) {
        TCell cell(store, static_cast<int>(b * TCellStore::kBlockCells) + __builtin_ctzll(bits));
        DrawCell(cell);
      }
    }
  }
  // Whether the decay pass may leave the lowered cells' Shade to this
  // presentation, which then works it out when it paints them: 255 -
  // Chemical, or for a cell whose chemical changed since the pass without
  // a drawing the Shade saved in the store at that change
  // (TCellStore::Deposited). A presentation that paints the lowered cells
  // at once needs the pass to set Shade and answers false. The world
  // leaves the shades only where that costs it less, and says so with
  // DrawLoweredCells' shadesLeft.
  virtual bool CanWorkOutShades(const TCellStore& /*store*/) { return false; }
  // Lowering lazily, a pass lowers the cells marked at the pass before and
  // those marked since. A presentation that answers true still waits to
  // paint every cell handed to it at the pass before (it has not painted
  // since), and then gets, in place of that pass's DrawLoweredCells, only
  // the cells marked since, before the pass: NoteLoweredCells. Only a
  // presentation that works the shades out late can wait.
  virtual bool WaitsToPaintLowered() const { return false; }
  virtual void NoteLoweredCells(const std::int32_t* /*cells*/, std::size_t /*count*/) {}
  // Paint an agent on the agent layer (TAgent::Draw on its canvas).
  virtual void DrawAgent(const TAgent& agent) = 0;
  // First act of every step: the agent layer becomes white again.
  virtual void WipeAgentLayer() = 0;

  // Agents drawn only when a picture is read. A presentation that answers
  // true gets, instead of the wipe and the DrawAgent calls of the set-up and
  // of every step, one AgentsAtDrawingPoint at the point where the agents
  // would have been drawn: its agent layer must then show those agents, in
  // that order, on white. The world keeps the vector unchanged until it
  // either calls the next AgentsAtDrawingPoint or first asks for
  // KeepAgentPoses, which returns room for one pose per agent (or nothing
  // when the poses are already kept); the world fills pose i from agent i
  // before it changes that agent.
  virtual bool DrawsAgentsLazily() const { return false; }
  virtual void AgentsAtDrawingPoint(const std::vector<TAgent>& /*agents*/) {}
  virtual TAgentPose* KeepAgentPoses() { return nullptr; }
  // Whatever a presentation has left to draw from the world's cells and
  // agents it must draw now: the world calls this when another presentation
  // takes this one's place. A presentation that draws lazily reads the
  // world's state when a picture is taken, so a picture must be taken while
  // the world lives (or after CatchUp).
  virtual void CatchUp() {}
  // End of a set-up: the drawing panel takes input and paints buffered.
  virtual void EnablePanel() = 0;

  // Chart: clear its data and move its pen to (0, 0).
  virtual void ClearChart() = 0;
  // Chart: the x window [stepCount, stepCount + 1000], after a clear.
  virtual void ResetChart(int stepCount) = 0;
  // Chart: the marked count of the step that starts at stepCount; the
  // previous step's count is lastMarked.
  virtual void PlotMarked(int stepCount, int count, double lastMarked) = 0;

  // The step counter after a step.
  virtual void ShowStepCount(int stepCount) = 0;
};

}  // namespace torvella
