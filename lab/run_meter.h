#pragma once
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "model/world.h"
#include "results.h"
#include "series_beside.h"
#include "series_csv.h"
#include "sweep_plan.h"
#include "trails.h"

namespace torvella::lab {

// Measures one run as it goes, the same way for a single run and for every
// run of a sweep: the marked count of every step (for the mean, maximum,
// last change and freezing), the trails of the recorded steps and of the
// end.
struct TSeriesRow;

class TRunMeter {
 public:
  // series: where the recorded steps go as CSV, or nullptr; rows: where
  // they go as values, or nullptr. recordEvery: a step is recorded when
  // its number is a multiple of it; the last step run is always recorded.
  TRunMeter(const TRunParams& run, long long recordEvery, std::ostream* series,
            std::vector<TSeriesRow>* rows = nullptr);
  ~TRunMeter();

  // From here on the trails of the CSV series' recorded steps are grouped,
  // and their rows written, on a thread beside the run (see
  // TSeriesBeside), where the machine has a core to spare. Only for a run
  // that has the machine to itself: a sweep's runs fill every core
  // already. Without a CSV series, or with rows kept as values, nothing
  // changes.
  void GroupBeside();
  // The run ends without its output: the rows still waiting are dropped.
  // Call it before the series' stream is thrown away.
  void Abandon();

  // After step `step` (numbered from 0: the step counter before it), which
  // counted `marked`. Returns true when the run is to end here because
  // its marked count has not changed for StopWhenFrozen steps.
  bool After(const TWorld& world, long long step, int marked);

  // What the run measured (all but the wall time), surveying the world as
  // it ended.
  TRunMeasures Finish(const TWorld& world);
  // The trails of the world as it ended; valid after Finish.
  const TTrailSurvey& FinalTrails() const { return final_; }

 private:
  const TTrailSurvey& Survey(const TWorld& world);
  void Record(const TWorld& world, long long step, int marked);

  TRunParams run_;
  long long recordEvery_;
  std::optional<TSeriesCsv> series_;
  std::unique_ptr<TSeriesBeside> beside_;
  std::vector<TSeriesRow>* rows_;
  TTrailSurveyor surveyor_;
  std::vector<int> agentCells_;
  TTrailSurvey final_;
  TRunMeasures m_;
  long long sum_ = 0;
  long long averaged_ = 0;  // steps in sum_
  int previous_ = 0;
};

// The cell index of every agent, row-major.
void AgentCells(const TWorld& world, std::vector<int>& cells);

// What a series row holds after a step besides its number: the marked count
// the step counted, the trails, the largest trail, the agents on marked
// cells and the chemical in all. The runner's --csv, the window's measures
// and Python's history all take their rows from here.
struct TStepMeasures {
  long long Marked = 0;
  long long Trails = 0;
  long long Largest = 0;
  long long AgentsOnTrails = 0;
  long long TotalChemical = 0;
};
// The trails are grouped from the marked cells the world keeps, without
// being numbered, and the agents only looked up there.
TStepMeasures MeasureStep(const TWorld& world, int marked, TTrailSurveyor& surveyor);
// The agents standing on a marked cell.
long long AgentsOnMarkedCells(const TWorld& world);

// One recorded step of a run's series: the row of its CSV as values.
struct TSeriesRow {
  long long Step = 0;
  TStepMeasures Measures;
};

// "size,agents" per trail, largest first.
void WriteTrails(const TTrailSurvey& trails, std::ostream& out);

}  // namespace torvella::lab
