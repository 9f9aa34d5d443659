#pragma once
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "model/world.h"
#include "results.h"
#include "series_beside.h"
#include "series_csv.h"
#include "series_row.h"
#include "sweep_plan.h"
#include "trails.h"

namespace torvella::lab {

// Measures one run as it goes, the same way for a single run and for every
// run of a sweep: the marked count of every step (for the mean, maximum,
// last change and freezing), the trails of the recorded steps and of the
// end.
class TRunMeter {
 public:
  // series: where the recorded steps go as CSV, or nullptr; rows: where
  // they go as values, or nullptr. recordEvery: a step is recorded when
  // its number is a multiple of it; the last step run is always recorded.
  TRunMeter(const TRunParams& run, long long recordEvery, std::ostream* series,
            std::vector<TSeriesRow>* rows = nullptr);
  ~TRunMeter();

  // From here on the trails of the recorded steps are grouped on a thread
  // beside the run (see TSeriesBeside), where the machine has a core to
  // spare; the rows are the same and reach the series in order, the last
  // ones at Finish. Only for a run that has the machine to itself: a
  // sweep's runs fill every core already.
  void GroupBeside();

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
  void Keep(const TSeriesRow& row);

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

// The trails are grouped from the marked cells the world keeps, without
// being numbered, and the agents only looked up there.
TStepMeasures MeasureStep(const TWorld& world, int marked, TTrailSurveyor& surveyor);
// The same but for the trails and the largest trail (left 0), for the
// trails to be grouped elsewhere.
TStepMeasures MeasureStepButTrails(const TWorld& world, int marked);
// Hands step `step` to the grouping beside the run: its row but for the
// trails, and the marked cells to group them from.
void MeasureStepBeside(TSeriesBeside& beside, long long step, const TWorld& world, int marked);

// "size,agents" per trail, largest first.
void WriteTrails(const TTrailSurvey& trails, std::ostream& out);

}  // namespace torvella::lab
