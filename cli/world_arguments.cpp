/*
 * Flattens a run into option names, each followed by its value as a separate element. WorldColumns
 * sets the order of the parameters, and both the names and the value texts come from shared
 * helpers.
 */
#include "world_arguments.h"

#include "arguments.h"
#include "naming.h"

namespace torvella::cli {

std::vector<std::string> RunnerArguments(const lab::TRunParams& run, EWorldPart part) {
  using E = lab::EInput;
  const lab::TNaming& names = RunnerNaming();
  const bool whole = part == EWorldPart::kRun;
  std::vector<std::string> a = {names.Name(E::kSeed), std::to_string(run.Seed)};
  if (whole) a.insert(a.end(), {names.Name(E::kSteps), std::to_string(run.Steps)});
  for (const TParameter* p : WorldColumns()) {
    // The window's panel gives its drawing the size.
    if (!whole && (p->Id == EParameter::kWidth || p->Id == EParameter::kHeight)) continue;
    a.insert(a.end(), {OptionName(*p), ParameterText(*p, ParameterValue(*p, run.Setup, run.Controls))});
  }
  if (!whole) return a;
  // Zero means the rule is off, so its option is left out; the same holds for the next one.
  if (run.AverageFrom > 0) a.insert(a.end(), {names.Name(E::kAverageFrom), std::to_string(run.AverageFrom)});
  if (run.StopWhenFrozen > 0) a.insert(a.end(), {names.Name(E::kStopWhenFrozen), std::to_string(run.StopWhenFrozen)});
  return a;
}

}  // namespace torvella::cli
