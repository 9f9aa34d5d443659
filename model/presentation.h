#pragma once
#include <cstddef>
#include <cstdint>

#include "cell.h"

namespace torvella {

class TAgent;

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
  // already done the cell's part of the drawing (the cap and Shade), so a
  // presentation may override this with a faster loop that only paints.
  virtual void DrawLoweredCells(TCellStore& store, const std::uint64_t* lowered, std::size_t blocks) {
    for (std::size_t b = 0; b < blocks; ++b) {
      for (std::uint64_t bits = lowered[b]; bits; bits &= bits - 1) {
        TCell cell(store, static_cast<int>(b * TCellStore::kBlockCells) + __builtin_ctzll(bits));
        DrawCell(cell);
      }
    }
  }
  // Paint an agent on the agent layer (TAgent::Draw on its canvas).
  virtual void DrawAgent(const TAgent& agent) = 0;
  // First act of every step: the agent layer becomes white again.
  virtual void WipeAgentLayer() = 0;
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
