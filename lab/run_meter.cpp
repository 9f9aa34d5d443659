/*
 * Turns the marked count of each step into a run's summary figures, and the recorded steps into
 * series rows. After relies on being called once per step in ascending order, because it compares
 * each count with the one before; Finish comes after the last step. A recorded step is either
 * measured in full at once or handed to the worker beside the run, and both ways end in Keep.
 */
#include "run_meter.h"

#include <algorithm>

namespace torvella::lab {

void AgentCells(const TWorld& world, std::vector<int>& cells) {
  cells.clear();
  cells.reserve(world.Agents.size());
  for (const TAgent& a : world.Agents) cells.push_back(world.CellStore.Index(a.GridX(), a.GridY()));
}

void WriteTrails(const TTrailSurvey& trails, std::ostream& out) {
  std::vector<TTrail> sorted = trails.Trails;
  // Stable, so that trails of equal size keep the order the survey gave them.
  std::stable_sort(sorted.begin(), sorted.end(), [](const TTrail& a, const TTrail& b) { return a.Cells > b.Cells; });
  out << "trail,cells,agents\n";
  for (std::size_t i = 0; i < sorted.size(); ++i) out << i << ',' << sorted[i].Cells << ',' << sorted[i].Agents << '\n';
}

// A recordEvery below 1 becomes 1, since After computes step % recordEvery_ and a zero there would
// be a division by zero.
TRunMeter::TRunMeter(const TRunParams& run, long long recordEvery, std::ostream* series,
                     std::vector<TSeriesRow>* rows)
    : run_(run), recordEvery_(std::max(1LL, recordEvery)), rows_(rows) {
  if (series) series_.emplace(*series);
}

namespace {

TMarkedCells MarkedCells(const TWorld& world) { return {world.CellStore.Marked.data(), world.Cols, world.Rows}; }

}  // namespace

const TTrailSurvey& TRunMeter::Survey(const TWorld& world) {
  AgentCells(world, agentCells_);
  return surveyor_.Survey(MarkedCells(world), world.CellStore.TotalChemical, agentCells_);
}

TStepMeasures MeasureStepButTrails(const TWorld& world, int marked) {
  const TCellStore& store = world.CellStore;
  long long onTrails = 0;
  for (const TAgent& a : world.Agents) onTrails += store.IsMarked(store.Index(a.GridX(), a.GridY()));
  return {marked, 0, 0, onTrails, store.TotalChemical};
}

TStepMeasures MeasureStep(const TWorld& world, int marked, TTrailSurveyor& surveyor) {
  TStepMeasures m = MeasureStepButTrails(world, marked);
  const TTrailFigures f = surveyor.Figures(MarkedCells(world));
  m.Trails = f.Trails;
  m.Largest = f.Largest;
  return m;
}

void MeasureStepBeside(TSeriesBeside& beside, long long step, const TWorld& world, int marked) {
  beside.Add({step, MeasureStepButTrails(world, marked)}, MarkedCells(world));
}

TRunMeter::~TRunMeter() = default;

void TRunMeter::GroupBeside() {
  if ((series_ || rows_) && !beside_ && TSeriesBeside::Available()) {
    // The worker thread does not call Keep itself: the sink runs inside Add and Flush, on the
    // run's own thread, so the series and the rows need no lock.
    beside_ = std::make_unique<TSeriesBeside>([this](const TSeriesRow& row) { Keep(row); });
  }
}

void TRunMeter::Record(const TWorld& world, long long step, int marked) {
  if (beside_) {
    MeasureStepBeside(*beside_, step, world, marked);
    return;
  }
  Keep({step, MeasureStep(world, marked, surveyor_)});
}

void TRunMeter::Keep(const TSeriesRow& row) {
  const TStepMeasures& m = row.Measures;
  if (series_) {
    series_->Add(row.Step, static_cast<int>(m.Marked), m.Trails, m.Largest, m.AgentsOnTrails, m.TotalChemical);
  }
  if (rows_) rows_->push_back(row);
}

bool TRunMeter::After(const TWorld& world, long long step, int marked) {
  // Step 0 has no earlier count to differ from, so a run whose count stays the same keeps
  // LastChangeStep at 0.
  if (step > 0 && marked != previous_) m_.LastChangeStep = step;
  previous_ = marked;
  m_.FinalMarked = marked;
  m_.StepsRun = step + 1;
  if (step >= run_.AverageFrom) {
    sum_ += marked;
    ++averaged_;
    m_.MaxMarked = std::max(m_.MaxMarked, marked);
  }
  // With StopWhenFrozen 100 and the last change at step 250, step 350 ends the run and StepsRun is
  // 351; 0 turns the check off.
  const bool frozen = run_.StopWhenFrozen > 0 && step - m_.LastChangeStep >= run_.StopWhenFrozen;
  const bool last = frozen || step + 1 >= run_.Steps;
  if ((series_ || rows_) && (step % recordEvery_ == 0 || last)) Record(world, step, marked);
  return frozen;
}

TRunMeasures TRunMeter::Finish(const TWorld& world) {
  // Waits for the rows still being grouped and passes them to Keep; a failure on the worker thread
  // is rethrown here.
  if (beside_) beside_->Flush();
  if (averaged_ > 0) {
    m_.MeanMarked = static_cast<double>(sum_) / static_cast<double>(averaged_);
  } else if (m_.StepsRun > 0) {
    // The run froze before the averaging began: its count stays where it
    // froze.
    m_.MeanMarked = m_.FinalMarked;
    m_.MaxMarked = m_.FinalMarked;
  }
  final_ = Survey(world);
  m_.CellsAboveBase = final_.Cells;
  m_.Trails = static_cast<long long>(final_.Trails.size());
  m_.LargestTrail = final_.Largest;
  m_.AgentsOnTrails = final_.AgentsOnTrails;
  m_.TotalChemical = final_.TotalChemical;
  return m_;
}

}  // namespace torvella::lab
