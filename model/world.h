#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "agent.h"
#include "cell.h"
#include "presentation.h"
#include "random.h"

namespace torvella {

// What a set-up reads: the window's cell-size and agent-count entries, its
// centre mode and the drawing panel's size.
struct TSetup {
  int CellSize = 4;        // pixels per cell side, 1..10
  int AgentCount = 100;    // 0 or less gives a world without agents
  bool TenCentres = true;  // ten random centre cells, else one in the middle
  int Width = 404;         // drawing size in pixels
  int Height = 404;
};

// What every step reads afresh from the window.
struct TStepControls {
  int AngleThreshold = 25;  // degrees, 0..180
  int Wiggle = 0;           // degrees, 0..180
  int SelectionMode = kRouletteWheel;
};

// The threshold and the wiggle, in degrees, are 0 to this.
inline constexpr int kMaxAngle = 180;
inline constexpr int kMinCellSize = 1;
inline constexpr int kMaxCellSize = 10;
// More agents than this would exhaust memory while the set-up builds them.
inline constexpr int kMaxAgents = 10'000'000;
// A larger drawing at cell size 1 would need tens of gigabytes of cells and
// layers.
inline constexpr int kMaxDrawingSize = 8192;

inline constexpr int kDeposit = 20;

class TWorldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one world: grid, agents, parameters and the counters around them,
// with the set-up, the sensing and the step. It holds no window; it asks
// the presentation, if one is attached, to draw, plot and show.
// A cell one step off a grid of cols x rows brought back on at the other
// side, without a branch: which way an agent steps is a coin toss to the
// processor.
inline void WrapOnTorus(int& column, int& row, int cols, int rows) {
  column += cols * ((column < 0) - (column > cols - 1));
  row += rows * ((row < 0) - (row > rows - 1));
}

class TWorld {
 public:
  explicit TWorld(TSeedSource seed = TSeedSource::Clock());
  TWorld(const TWorld&) = delete;
  TWorld& operator=(const TWorld&) = delete;

  // The presentation being replaced first catches up on what it has left
  // to draw from this world.
  void SetPresentation(TPresentation* presentation);
  TPresentation* Presentation() const { return presentation_; }

  // Why a set-up would be refused, or nothing when it can be built.
  static std::optional<std::string> CheckSetup(const TSetup& setup);

  // Builds a world; only when none is held. Raises TWorldError, before
  // anything is built, for a set-up that CheckSetup refuses.
  void InitWorld(const TSetup& setup);
  void FreeWorld();
  bool HasWorld() const { return held_; }

  // One step; returns the marked count it plotted. Does nothing without a
  // world.
  int DoStep(const TStepControls& controls);
  int DecayCells();
  void MoveAgents(const TStepControls& controls);
  void SenseNeighbours(int agentIndex, int angleThreshold);
  // One period back onto the grid: below 0 gains Cols (Rows), above the
  // last loses it. Without branches, as every agent wraps at every step.
  void WrapCell(int& column, int& row) const { WrapOnTorus(column, row, Cols, Rows); }
  static void NormalizeAngle(double& angle);

  // Lowering lazily: a world whose agents are few beside its cells, without
  // a presentation or with one that works the lowered cells' shades out
  // late, need not visit its marked cells at every step. It stores each
  // marked cell's level plus the passes made since it started lowering
  // lazily, so a pass lowers every marked cell at once by counting itself,
  // and it files each cell under the pass at which it comes down to the
  // base level, so that the pass clears just those cells' marks. The marked
  // set, its count and the chemical total stay exact at every step;
  // CellStore.Chemical holds the levels only after SettleChemical, and
  // CellStore.Level reads them at any time. Off by default; the world
  // settles itself before it paints and when a presentation is attached,
  // and goes on lazily at the next step.
  void DecayLazily(bool on);
  // Brings CellStore.Chemical back to the cells' levels.
  void SettleChemical();
  // The stored values grow by one a pass, so the world brings them back to
  // the levels every so many passes (a billion unless told), long before
  // they could overflow; tests make that happen often.
  void SettleLazilyLoweredEvery(int passes) { passesBeforeSettling_ = passes; }
  // Whether CellStore.Chemical holds lowered-lazily values now.
  bool LowersLazily() const { return lazy_; }

  // Mouse painting at a pointer position of the drawing panel, using the
  // button flags. A position whose cell lies off the grid is ignored.
  void PaintCell(int x, int y);
  // The cell a pointer position maps to, (round(x / CellSize),
  // round(y / CellSize)), or nothing when that lies off the grid.
  std::optional<std::pair<int, int>> CellUnderPointer(int x, int y) const;

  int CellSize = 0;
  int HalfCell = 0;
  int Cols = 0;
  int Rows = 0;
  TCellStore CellStore;
  TCellGrid Cells{CellStore};
  std::vector<TAgent> Agents;
  int StepCount = 0;
  double LastMarked = 0.0;
  bool LeftDown = false;
  bool RightDown = false;
  TRandom Generator;

 private:
  void CreateCells();
  void InitChemicalField(bool tenCentres);
  void CreateAgents(int count);
  void PlaceAgents();
  // What the sensing reads at one threshold, worked out once a move: the
  // windows of every heading, and the index distance to the neighbour in
  // each sector, twice over.
  struct TSensing {
    int Threshold = 0;
    const std::uint8_t* Windows = nullptr;  // none for a threshold out of range
    std::int32_t Delta[16] = {};
  };
  TSensing Sensing(int angleThreshold) const;
  template <bool kLazy>
  void Sense(TAgent& agent, const TSensing& sensing, const std::int32_t* chem, int cols, int rows, int passed) const;
  template <bool kLazy>
  void Move(const TStepControls& controls);
  int DecayPass(bool drawing);
  int DecayAndDraw();
  bool ShouldDecayLazily() const;
  void StartLazyDecay();
  int LazyDecayPass();
  std::vector<std::int32_t>& DueAt(std::int32_t stored);
  void ForgetLazyDecay();

  TPresentation* presentation_ = nullptr;
  bool held_ = false;
  std::vector<std::uint64_t> loweredScratch_;
  // The last decay pass left the lowered cells' Shade to the presentation.
  bool shadesLater_ = false;
  // Index distance from a cell to its neighbour in each sector.
  int sectorDelta_[8] = {};
  // Lowering lazily (see DecayLazily): whether it is asked for; whether
  // CellStore.Chemical holds level + CellStore.LazyPasses; the marked
  // count; the cells to lower to the cap at the next pass; and the marked
  // cells by the pass at which they are due to be looked at again, those
  // filed under stored value s in leaving_[s % kLazyPasses] being looked at
  // by the pass that makes LazyPasses s - 1 (see LazyDecayPass).
  static constexpr int kLazyPasses = 512;
  bool decayLazily_ = false;
  int passesBeforeSettling_ = 1 << 30;
  bool lazy_ = false;
  int markedCount_ = 0;
  std::vector<std::int32_t> aboveCap_;
  std::vector<std::int32_t> moveScratch_;  // the move's newly marked and capped cells
  // How many cells were marked since the last pass, the first of
  // moveScratch_; -1 when not known (no pass lowered lazily, or two moves
  // since).
  int markedSincePass_ = -1;
  std::vector<std::vector<std::int32_t>> leaving_;
};

// The sensing window for heading H and angle threshold T: the start sector
// (0..7, in the order of increasing angle from (1, 1) to (1, 0)) and the
// number of sectors sensed, 1..8.
struct TSenseWindow {
  int Start = 0;
  int Count = 0;
};
TSenseWindow SenseWindow(int heading, int angleThreshold);

// Every vector path has a portable twin that gives the same cells, the one
// machines without the vector instructions run. true makes the whole
// program take the twins (for the tests that compare them); false goes back
// to the fastest path the machine has.
void UsePortablePathsOnly(bool only);

}  // namespace torvella
