#pragma once
// A world as the runner's arguments: what `plan` prints for a run of a
// sweep, what the window copies as the command that rebuilds its world,
// and what the window's own command line reads back.
#include <string>
#include <vector>

#include "lab/sweep_plan.h"

namespace torvella::cli {

enum class EWorldPart {
  kWorld,  // the seed and every set-up and step option both programs take
  kRun,    // the single run the runner makes of it: also the steps, the
           // drawing's size and the run rules that differ from none
};

// Every option written out, also those at their default, in the order of
// the results file's columns, so that one run reads the same wherever it
// is written.
std::vector<std::string> RunnerArguments(const lab::TRunParams& run, EWorldPart part = EWorldPart::kRun);

}  // namespace torvella::cli
