#pragma once
#include <cstdint>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "model/parameters.h"
#include "model/world.h"
#include "sweep_plan.h"

namespace torvella::sim {

// Everything one headless run is told on its command line.
struct TRunOptions {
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
  bool Help = false;
  bool Version = false;

  // What runs measure, single or swept.
  long long RecordEvery = 1;     // steps between two rows of a series
  long long AverageFrom = 0;     // first step of the mean and maximum
  long long StopWhenFrozen = 0;  // 0: run every step

  // A sweep: many runs of the settings above, some of them swept.
  bool Sweep = false;             // any sweep option given
  std::vector<TSweepAxis> Axes;   // in the order given
  long long Runs = 1;             // repetitions of every combination
  std::string ResultsFile = "-";  // one row per run
  std::string SeriesDir;          // run-<k>.csv per run
  std::string DesignFile;         // a design table instead of --sweep axes
  TDesign Design;
  std::vector<long long> KeepRuns;  // runs whose end state is kept
  std::string KeepDir;
  int Jobs = 0;                   // worlds at once; 0: one per core
  TShard Shard;
  bool Resume = false;            // run only what the results file lacks

  // The command line as given, for the provenance of what is written.
  std::vector<std::string> CommandLine;
};

// A refused command line: one line naming the option and what it accepts.
struct TUsageError {
  std::string Message;
};

// Parses argv[first..]; returns the options or the reason they were refused.
// Both "--name value" and "--name=value" are accepted.
std::variant<TRunOptions, TUsageError> ParseRunOptions(const std::vector<std::string>& args);

// torvella-sim plan [sweep options] --run K: the options of a sweep and
// the run asked for. The options are checked as a sweep's.
struct TPlanRequest {
  TRunOptions Options;
  long long Run = 0;
};
std::variant<TPlanRequest, TUsageError> ParsePlanOptions(const std::vector<std::string>& args);

std::string RunUsage();

}  // namespace torvella::sim
