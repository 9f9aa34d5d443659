#pragma once
#include <atomic>
#include <optional>
#include <ostream>

#include "options.h"
#include "results.h"
#include "sweep_plan.h"

namespace torvella::sim {

// Runs one world of a sweep to its end and measures it, writing its marked
// series to `series` when one is given. Returns nothing when `abandon`
// became true on the way.
std::optional<TRunMeasures> SimulateRun(const TRunParams& run, std::ostream* series,
                                        const std::atomic<bool>& abandon);

// Where a sweep run inside another program reports: the rows to a stream
// of its own instead of the --results file, and the progress bar only when
// it is wanted there.
struct TSweepSink {
  std::ostream* Results = nullptr;
  bool Progress = true;
};

// Runs the sweep the options describe on a pool of threads, one world per
// thread at a time, and writes the results file. Returns the exit status:
// 0 done, 1 a file could not be written, 2 a refused --resume file, 128 +
// the signal when SIGINT or SIGTERM stopped it. Messages go to err.
int RunSweep(const TRunOptions& options, std::ostream& err, const TSweepSink& sink = {});

}  // namespace torvella::sim
