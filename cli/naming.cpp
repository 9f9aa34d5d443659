/*
 * Spells the engine's inputs as the runner's options, behind the lab::TNaming interface. Most
 * inputs have a fixed spelling in one switch; the seed and the world parameters take theirs from
 * the parameter table, so a change of name there shows up here by itself.
 */
#include "naming.h"

#include "arguments.h"

namespace torvella::cli {

namespace {

class TRunnerNaming : public lab::TNaming {
 public:
  std::string Name(lab::EInput input) const override {
    using E = lab::EInput;
    switch (input) {
      // The qualifier is needed: a bare Parameter would find the member below, which takes a table
      // entry and not an id.
      case E::kSeed: return Parameter(torvella::Parameter(EParameter::kSeed));
      case E::kSteps: return "--steps";
      case E::kRuns: return "--runs";
      case E::kJobs: return "--jobs";
      case E::kResults: return "--results";
      case E::kResume: return "--resume";
      case E::kSweep: return "--sweep";
      case E::kDesign: return "--design";
      case E::kKeepRuns: return "--keep-runs";
      case E::kKeepDir: return "--keep-dir";
      case E::kSeriesDir: return "--series-dir";
      case E::kRecordEvery: return "--record-every";
      case E::kAverageFrom: return "--average-from";
      case E::kStopWhenFrozen: return "--stop-when-frozen";
      case E::kShard: return "--shard";
      case E::kCsv: return "--csv";
      case E::kAgentsOut: return "--agents-out";
      case E::kChemicalOut: return "--chemical-out";
      case E::kPng: return "--png";
      case E::kFrames: return "--frames";
      case E::kVideo: return "--video";
      case E::kTrailsOut: return "--trails-out";
      case E::kSummary: return "--summary";
      case E::kTracks: return "--tracks";
    }
    // Reached only by a value without a case. The switch has no default label, so compilers can
    // warn when an enumerator is left out.
    return {};
  }
  std::string Given(lab::EInput input, const std::string& metavar) const override {
    return metavar.empty() ? Name(input) : Name(input) + " " + metavar;
  }
  std::string Parameter(const TParameter& p) const override { return OptionName(p); }
  std::string SweepName(const TParameter& p) const override { return p.Option; }
  std::string Axis(const TParameter& p) const override { return Name(lab::EInput::kSweep) + " " + p.Option; }
};

}  // namespace

const lab::TNaming& RunnerNaming() {
  // Built at the first call and kept until the program ends, so callers may hold the reference.
  static const TRunnerNaming naming;
  return naming;
}

}  // namespace torvella::cli
