#pragma once
// What the engine is asked to do: one run, or a sweep of many, as typed
// values. The runner's command line, the Python module and the tests all
// fill in these structs; nothing here is text to be parsed again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "design.h"
#include "model/parameters.h"
#include "model/world.h"
#include "sweep_plan.h"

namespace torvella::lab {

// A whole number a request takes besides the world's parameters (the
// steps, the runs, ...): its range, and what a message says it takes.
struct TWholeRange {
  long long Low;
  long long High;
  bool Holds(long long v) const { return v >= Low && v <= High; }
  std::string Accepts() const { return WholeNumberFrom(Low, High); }
};
// Steps (and a step number: average-from, stop-when-frozen).
inline constexpr TWholeRange kStepsRange{0, 2147483647LL};
// Steps between two records (record-every, the frames' and tracks' spacing).
inline constexpr TWholeRange kSpacingRange{1, 2147483647LL};
inline constexpr TWholeRange kRunsRange{1, TSweepPlan::kMaxRuns};
inline constexpr TWholeRange kJobsRange{1, 4096};
// A run of a sweep by its number (the kept runs).
inline constexpr TWholeRange kRunNumberRange{0, TSweepPlan::kMaxRuns - 1};

// Which program made a request, for the provenance of what it writes: the
// program (its name, and for Python the interpreter's version), the command
// or call, and its arguments.
struct TOrigin {
  std::string Program = "torvella-sim";
  std::string Command = "torvella-sim";
  std::vector<std::string> Arguments;
};

// One run: a world, its steps, what it measures and the files it writes.
struct TRunRequest {
  TSetup Setup;
  TStepControls Controls;
  std::optional<std::uint32_t> Seed;  // none: the clock
  long long Steps = 1000;
  std::string CsvFile;       // marked series; "-" is standard output
  std::string AgentsFile;    // final agents
  std::string ChemicalFile;  // final chemical field
  std::string PngFile;       // final picture
  std::string FramesDir;     // a picture every FrameEvery steps
  std::string VideoFile;     // the frames made into a video (in FramesDir)
  long long FrameEvery = 1;
  std::string TrailsFile;    // every trail at the end
  std::string SummaryFile;   // the run's results row
  std::string TracksFile;    // every agent every TracksEvery steps
  long long TracksEvery = 1;

  // What runs measure, single or swept.
  long long RecordEvery = 1;     // steps between two rows of a series
  long long AverageFrom = 0;     // first step of the mean and maximum
  long long StopWhenFrozen = 0;  // 0: run every step
  // The series recorded on a second thread where a core is spare; false
  // keeps the run to one thread.
  bool SeriesBeside = true;

  TOrigin Origin;
};

// A sweep: many runs of one run's settings, some of them swept.
struct TSweepRequest {
  // The settings every run starts from, its run rules, and who asked; a
  // sweep writes none of its single-run files.
  TRunRequest Run;
  std::vector<TSweepAxis> Axes;   // in the order given
  long long Runs = 1;             // repetitions of every combination
  std::string ResultsFile = "-";  // one row per run
  std::string SeriesDir;          // run-<k>.csv per run
  // Without a SeriesDir: every run's recorded rows go to the report
  // (TReport::Series) instead, as values.
  bool SeriesToReport = false;
  std::string DesignFile;         // where Design was read from, if anywhere
  TDesign Design;
  std::vector<long long> KeepRuns;  // runs whose end state is kept
  std::string KeepDir;
  // Without a KeepDir: the kept runs' end states go to the report
  // (TReport::Kept) instead, as values.
  bool KeptToReport = false;
  int Jobs = 0;                   // worlds at once; 0: one per core
  TShard Shard;
  bool Resume = false;            // run only what the results file lacks
};

}  // namespace torvella::lab
