#pragma once
#include <atomic>
#include <functional>
#include <optional>
#include <ostream>

#include "model/raster_presentation.h"
#include "model/world.h"

#include "options.h"
#include "results.h"
#include "sweep_plan.h"

namespace torvella::sim {

// Where a run of a sweep sends what it records besides its row.
struct TRunSinks {
  std::ostream* Series = nullptr;  // the recorded steps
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

// The plan the sweep options describe: their axes or their design.
TSweepPlan MakePlan(const TRunOptions& options);

// The single-run command line (without the program name) that reruns run
// k of the plan exactly; its --summary row equals the sweep's row k apart
// from run and total_runs.
std::vector<std::string> SingleRunArguments(const TRunParams& run);

// Where a sweep run inside another program reports: the rows to a stream
// of its own instead of the --results file, and the progress bar only when
// it is wanted there.
struct TSweepSink {
  std::ostream* Results = nullptr;
  bool Progress = true;
  // When set, the sweep leaves SIGINT and SIGTERM alone and stops when
  // this count becomes positive instead, as after one Ctrl-C (2 or more:
  // as after a second one); the status is then 128 + SIGINT.
  const std::atomic<int>* Stop = nullptr;
  // When set, kept up to date with the runs finished (those done before a
  // resume included), at the pace of the progress bar.
  std::atomic<long long>* Finished = nullptr;
};

// Runs the sweep the options describe on a pool of threads, one world per
// thread at a time, and writes the results file. Returns the exit status:
// 0 done, 1 a file could not be written, 2 a refused --resume file, 128 +
// the signal when SIGINT or SIGTERM stopped it. Messages go to err.
int RunSweep(const TRunOptions& options, std::ostream& err, const TSweepSink& sink = {});

}  // namespace torvella::sim
