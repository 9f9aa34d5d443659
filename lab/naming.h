#pragma once
// What the engine's messages call the things a caller gave it. The runner
// names them by its options ("--seed S", "--sweep cell-size"), Python by
// its keyword arguments ("seed", "cell_size"); each sentence is written
// once, here in lab/, and asks the caller's naming for the names in it.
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
};

class TNaming {
 public:
  virtual ~TNaming() = default;
  // The input by its name: "--runs", "runs".
  virtual std::string Name(EInput input) const = 0;
  // The input where a message says it must be given, with `metavar`
  // standing for its value: "--seed S", "--results FILE"; a flag is
  // named as it is set ("--resume").
  virtual std::string Given(EInput input, const std::string& metavar) const = 0;
  // A world parameter given one value: "--cell-size", "cell_size".
  virtual std::string Parameter(const TParameter& p) const = 0;
  // A world parameter as a sweep or a design names it: "cell-size",
  // "cell_size".
  virtual std::string SweepName(const TParameter& p) const = 0;
  // A swept parameter whose values are refused: "--sweep cell-size",
  // "cell_size".
  virtual std::string Axis(const TParameter& p) const = 0;
};

// The runner's option names, the words of its --help.
const TNaming& RunnerNaming();

// "threshold, wiggle, agents, cell-size, selection, centres": the names a
// sweep takes, as the caller spells them.
std::string SweepNameList(const TNaming& names);

}  // namespace torvella::lab
