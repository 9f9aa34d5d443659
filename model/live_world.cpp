/*
 * Runs one world and journals what is done to it. Each constructor hands a presentation, or none,
 * to Build; after that Step, SetControl and Paint act first and append to the journal afterwards,
 * so an action that throws leaves no entry. The calls that take a button or a cell funnel into the
 * two-argument Paint, which does the recording.
 */
#include "model/live_world.h"

namespace torvella {

void TWorldJournal::Steps(long long n) {
  steps_ += n;
  if (!events_.empty() && events_.back().Kind == TJournalEvent::EKind::kSteps) {
    events_.back().Steps += n;
    return;
  }
  TJournalEvent e;
  e.Steps = n;
  events_.push_back(e);
}

void TWorldJournal::Control(EParameter control, int value) {
  TJournalEvent e;
  e.Kind = TJournalEvent::EKind::kControl;
  e.Control = control;
  e.Value = value;
  events_.push_back(e);
  // Once set, the flag stays set until Clear; a change made before the first step does not raise
  // it.
  controlsChanged_ = controlsChanged_ || steps_ > 0;
}

void TWorldJournal::Paint(int column, int row, bool left) {
  TJournalEvent e;
  e.Kind = TJournalEvent::EKind::kPaint;
  e.Column = column;
  e.Row = row;
  e.Left = left;
  events_.push_back(e);
  painted_ = true;
}

void TWorldJournal::Clear() { *this = TWorldJournal(); }

TLiveWorld::TLiveWorld(const TSetup& setup, const TStepControls& controls, std::uint32_t seed, bool pictures)
    : seed_(seed),
      setup_(setup),
      controls_(controls),
      initial_(controls),
      picture_(pictures ? std::make_unique<TRasterPresentation>(setup.Width, setup.Height) : nullptr) {
  Build(picture_.get());
}

TLiveWorld::TLiveWorld(const TSetup& setup, const TStepControls& controls, std::uint32_t seed,
                       TPresentation* drawsInto)
    : seed_(seed), setup_(setup), controls_(controls), initial_(controls) {
  Build(drawsInto);
}

// Runs while picture_ still exists, since members are destroyed after this body.
TLiveWorld::~TLiveWorld() { world_->FreeWorld(); }

void TLiveWorld::Build(TPresentation* presentation) {
  world_ = std::make_unique<TWorld>(TSeedSource::FixedSeed(seed_));
  // Attached first, so that it sees the world built.
  if (presentation) world_->SetPresentation(presentation);
  world_->InitWorld(setup_);
}

int TLiveWorld::Step() {
  const int marked = world_->DoStep(controls_);
  journal_.Steps(1);
  return marked;
}

void TLiveWorld::SetControls(const TStepControls& controls) {
  // Each field is compared with controls_, so equal values leave no journal entry.
  if (controls.AngleThreshold != controls_.AngleThreshold) SetControl(EParameter::kThreshold, controls.AngleThreshold);
  if (controls.Wiggle != controls_.Wiggle) SetControl(EParameter::kWiggle, controls.Wiggle);
  if (controls.SelectionMode != controls_.SelectionMode) SetControl(EParameter::kSelection, controls.SelectionMode);
}

void TLiveWorld::SetControl(EParameter control, int value) {
  // SetParameter also takes a set-up; a scratch one keeps setup_ as it was built.
  TSetup unused;
  SetParameter(Parameter(control), value, unused, controls_);
  journal_.Control(control, value);
}

bool TLiveWorld::Paint(int x, int y) {
  if (!world_->LeftDown && !world_->RightDown) return false;
  // Looked up before painting because the journal needs the cell, not the pointer position; a miss
  // paints and records nothing.
  const auto cell = world_->CellUnderPointer(x, y);
  if (!cell) return false;
  world_->PaintCell(x, y);
  journal_.Paint(cell->first, cell->second, world_->LeftDown);
  return true;
}

bool TLiveWorld::Paint(int x, int y, bool left) {
  TWorld& w = *world_;
  // The button flags are borrowed for one call and then put back as they were.
  const bool wasLeft = w.LeftDown, wasRight = w.RightDown;
  w.LeftDown = left;
  w.RightDown = !left;
  const bool painted = Paint(x, y);
  w.LeftDown = wasLeft;
  w.RightDown = wasRight;
  return painted;
}

void TLiveWorld::PaintCell(int column, int row, bool left) {
  // The cell's own pixel: column * cell size rounds back to the column.
  Paint(column * world_->CellSize, row * world_->CellSize, left);
}

}  // namespace torvella
