#pragma once
// What the engine's messages call the things a caller gave it. The runner
// names them by its options (cli/naming.h), Python by its keyword
// arguments ("seed", "cell_size"); each sentence is written once, here in
// lab/, and asks the caller's naming for the names in it.
#include <string>

#include "model/parameters.h"

namespace torvella::lab {

// The request's inputs that are no world parameter.
enum class EInput {
  kSeed,
  kSteps,
  kRuns,
  kJobs,
  kResults,
  kResume,
  kSweep,  // the swept parameters as a whole ("every --sweep")
  kDesign,
  kKeepRuns,
  kKeepDir,
  kSeriesDir,
  kRecordEvery,
  kAverageFrom,
  kStopWhenFrozen,
  kShard,
  // A single run's output files.
  kCsv,
  kAgentsOut,
  kChemicalOut,
  kPng,
  kFrames,
  kVideo,
  kTrailsOut,
  kSummary,
  kTracks,
};

class TNaming {
 public:
  virtual ~TNaming() = default;
  // The input by its name: the runner's option, "runs".
  virtual std::string Name(EInput input) const = 0;
  // The input where a message says it must be given, with `metavar`
  // standing for its value: the option and "S", "results=FILE"; a flag is
  // named as it is set ("resume=True").
  virtual std::string Given(EInput input, const std::string& metavar) const = 0;
  // A world parameter given one value: its option, "cell_size".
  virtual std::string Parameter(const TParameter& p) const = 0;
  // A world parameter as a sweep or a design names it: "cell-size",
  // "cell_size".
  virtual std::string SweepName(const TParameter& p) const = 0;
  // A swept parameter whose values are refused: the sweep option and its
  // name, "cell_size".
  virtual std::string Axis(const TParameter& p) const = 0;
};

// "threshold, wiggle, agents, cell-size, selection, centres": the names a
// sweep takes, as the caller spells them.
std::string SweepNameList(const TNaming& names);

}  // namespace torvella::lab
