#pragma once
#include <atomic>
#include <functional>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "model/raster_presentation.h"
#include "model/world.h"

#include "report.h"
#include "request.h"
#include "results.h"
#include "run_meter.h"
#include "sweep_plan.h"

namespace torvella::lab {

// Where a run of a sweep sends what it records besides its row.
struct TRunSinks {
  std::ostream* Series = nullptr;  // the recorded steps as CSV
  std::vector<TSeriesRow>* SeriesRows = nullptr;  // the recorded steps as values
  long long RecordEvery = 1;
  // Called with the world as it ended and its picture; setting it makes
  // the run draw its picture, which costs time but changes nothing else.
  std::function<void(const TWorld&, const TRasterPresentation&)> AtEnd;
};

// Runs one world of a sweep to its end (or until it froze) and measures
// it. Returns nothing when `abandon` became true on the way.
std::optional<TRunMeasures> SimulateRun(const TRunParams& run, const TRunSinks& sinks,
                                        const std::atomic<bool>& abandon);
// The same with only a series, recorded every step.
std::optional<TRunMeasures> SimulateRun(const TRunParams& run, std::ostream* series,
                                        const std::atomic<bool>& abandon);

// The end state of a kept run as values: what --keep-dir's files hold.
struct TKeptState {
  int Cols = 0;
  int Rows = 0;
  std::vector<std::int32_t> Chemical;  // row by row, as RUN-chemical.csv
  std::vector<TAgent> Agents;          // in order, as RUN-agents.csv
  TRasterImage Picture;                // as RUN.png
};
TKeptState KeepState(const TWorld& world, const TRasterPresentation& picture);

// What the run rules of a request (single run or sweep) cannot be: an
// averaging that starts after the last step.
std::optional<std::string> CheckRunRules(const TRunRequest& request, const TNaming& names);

// What a sweep request cannot be, or nothing when it can be run: its run
// rules, the seed it needs, what cannot be combined, its number of runs,
// the kept runs inside it, and every world its axes or design rows would
// build. The reason names the inputs as `names` does.
std::optional<std::string> CheckSweep(const TSweepRequest& request, const TNaming& names);

// The plan the sweep options describe: their axes or their design.
TSweepPlan MakePlan(const TSweepRequest& options);

// Runs the sweep the request describes on a pool of threads, one world per
// thread at a time, and writes the results file, or the rows to `results`
// when it is given. Returns what it came to: done, failed (a file could
// not be written, a run failed), refused (a file to resume from that holds
// other rows) or stopped by a stop request. Progress, messages and stop
// requests go through `report`; a failure's or a stop's line is said there
// too.
TOutcome RunSweep(const TSweepRequest& request, TReport& report, std::ostream* results = nullptr);

}  // namespace torvella::lab
