#pragma once
// A world as a face holds it while someone runs it: its seed, set-up and
// step controls, the picture layers it draws into when pictures are kept,
// and a journal of what was done to it since its set-up. The window, the
// Python module and the page each hold one; the runner's single runs and
// sweeps build theirs the same way.
#include <cstdint>
#include <memory>
#include <vector>

#include "model/parameters.h"
#include "model/raster_presentation.h"
#include "model/world.h"

namespace torvella {

// One thing done to a world after its set-up.
struct TJournalEvent {
  enum class EKind { kSteps, kControl, kPaint };
  EKind Kind = EKind::kSteps;
  // kSteps: how many.
  long long Steps = 0;
  // kControl: which step control, and its new value.
  EParameter Control = EParameter::kThreshold;
  int Value = 0;
  // kPaint: the cell, and whether by the left button (raise) or the right
  // (rub out).
  int Column = 0;
  int Row = 0;
  bool Left = true;
};

// What changed a world since its set-up, in order. A world is a function
// of its seed, its set-up and these, so they are enough to build the very
// same world again (a copied or pickled world) and to say whether the
// runner's command for the world would build it (no paint, no control
// changed once it ran).
class TWorldJournal {
 public:
  // Steps, joined to the steps just before (a call of none is kept, so
  // that a replay makes the same calls).
  void Steps(long long n);
  void Control(EParameter control, int value);
  void Paint(int column, int row, bool left);
  void Clear();

  const std::vector<TJournalEvent>& Events() const { return events_; }
  bool Painted() const { return painted_; }
  // Whether a step control was changed after the world had stepped.
  bool ControlsChangedWhileRunning() const { return controlsChanged_; }

 private:
  std::vector<TJournalEvent> events_;
  long long steps_ = 0;
  bool painted_ = false;
  bool controlsChanged_ = false;
};

class TLiveWorld {
 public:
  // The world of `setup` drawn from `seed`; with pictures, with picture
  // layers of the set-up's size that it draws into as it steps. Raises
  // TWorldError for a set-up TWorld::CheckSetup refuses; std::bad_alloc
  // for one too large for memory.
  TLiveWorld(const TSetup& setup, const TStepControls& controls, std::uint32_t seed, bool pictures);
  // The same, drawing into the caller's presentation (a window's layers,
  // which outlive its worlds); Picture() is then null.
  TLiveWorld(const TSetup& setup, const TStepControls& controls, std::uint32_t seed, TPresentation* drawsInto);
  // Releases the world, and with it what the presentation holds of it.
  ~TLiveWorld();
  TLiveWorld(const TLiveWorld&) = delete;
  TLiveWorld& operator=(const TLiveWorld&) = delete;

  TWorld& World() { return *world_; }
  const TWorld& World() const { return *world_; }
  // The picture layers, or null without pictures.
  TRasterPresentation* Picture() const { return picture_.get(); }
  std::uint32_t Seed() const { return seed_; }
  const TSetup& Setup() const { return setup_; }
  // The controls the next step runs with, and those it was built with.
  const TStepControls& Controls() const { return controls_; }
  const TStepControls& InitialControls() const { return initial_; }
  const TWorldJournal& Journal() const { return journal_; }

  // One step with the controls; returns its marked count.
  int Step();
  // Notes a call of steps that ran none (see TWorldJournal::Steps).
  void NoteNoSteps() { journal_.Steps(0); }
  // New controls from the next step on; each that changed is journalled.
  void SetControls(const TStepControls& controls);
  void SetControl(EParameter control, int value);
  // Paints as the mouse does at pointer position (x, y) with the world's
  // button flags (TWorld::PaintCell); returns whether a cell was painted.
  bool Paint(int x, int y);
  // The same as the given button does, held for this one position.
  bool Paint(int x, int y, bool left);
  // Paints cell (column, row) as the given button does.
  void PaintCell(int column, int row, bool left);

 private:
  void Build(TPresentation* presentation);

  std::uint32_t seed_;
  TSetup setup_;
  TStepControls controls_;
  TStepControls initial_;
  TWorldJournal journal_;
  // Declared before the world, so that it outlives it.
  std::unique_ptr<TRasterPresentation> picture_;
  std::unique_ptr<TWorld> world_;
};

}  // namespace torvella
