#include "naming.h"

namespace torvella::lab {

namespace {

class TRunnerNaming : public TNaming {
 public:
  std::string Name(EInput input) const override {
    switch (input) {
      case EInput::kSeed: return Parameter(torvella::Parameter(EParameter::kSeed));
      case EInput::kSteps: return "--steps";
      case EInput::kRuns: return "--runs";
      case EInput::kJobs: return "--jobs";
      case EInput::kResults: return "--results";
      case EInput::kResume: return "--resume";
      case EInput::kSweep: return "--sweep";
      case EInput::kDesign: return "--design";
      case EInput::kKeepRuns: return "--keep-runs";
      case EInput::kKeepDir: return "--keep-dir";
      case EInput::kSeriesDir: return "--series-dir";
      case EInput::kRecordEvery: return "--record-every";
      case EInput::kAverageFrom: return "--average-from";
      case EInput::kStopWhenFrozen: return "--stop-when-frozen";
      case EInput::kShard: return "--shard";
    }
    return {};
  }
  std::string Given(EInput input, const std::string& metavar) const override {
    return metavar.empty() ? Name(input) : Name(input) + " " + metavar;
  }
  std::string Parameter(const TParameter& p) const override { return "--" + std::string(p.Option); }
  std::string SweepName(const TParameter& p) const override { return p.Option; }
  std::string Axis(const TParameter& p) const override { return "--sweep " + std::string(p.Option); }
};

}  // namespace

const TNaming& RunnerNaming() {
  static const TRunnerNaming naming;
  return naming;
}

std::string SweepNameList(const TNaming& names) {
  std::string list;
  for (const auto& p : Parameters())
    if (p.Sweepable) list += (list.empty() ? "" : ", ") + names.SweepName(p);
  return list;
}

}  // namespace torvella::lab
