/*
 * Parses the NAME=VALUES texts of a sweep and maps a run number to the parameters of that run.
 * ParseSweepAxis looks the name up in one table of kinds, which also supplies the limits, the
 * words and the error texts, and AddItem expands each list item into integers. TSweepPlan stores
 * no list of runs: Run computes the parameters from the number alone, so shards, resumed sweeps
 * and threads agree on what run k is without sharing anything. Parsing errors come back as text
 * rather than as exceptions.
 */
#include "sweep_plan.h"

#include "options.h"

namespace torvella::sim {

namespace {

// A swept parameter: the range of a numeric one, or the two words of a
// choice (Words[i] stands for WordValues[i]).
struct TAxisKind {
  const char* Name;
  long long Low;
  long long High;
  std::vector<std::string> Words;
  std::vector<int> WordValues;
};

// A kind added here also needs a branch in Apply, which ignores names it does not know.
const std::vector<TAxisKind>& AxisKinds() {
  static const std::vector<TAxisKind> kinds = {
      {"threshold", 0, 180, {}, {}},
      {"wiggle", 0, 180, {}, {}},
      {"agents", -2147483648LL, kMaxAgents, {}, {}},
      {"cell-size", kMinCellSize, kMaxCellSize, {}, {}},
      {"selection", 0, 0, {"roulette", "hill"}, {kRouletteWheel, kHillClimbing}},
      {"centres", 0, 0, {"ten", "one"}, {1, 0}},
  };
  return kinds;
}

// Points into the static table, so the result stays valid; null for an unknown name.
const TAxisKind* FindKind(const std::string& name) {
  for (const auto& k : AxisKinds())
    if (name == k.Name) return &k;
  return nullptr;
}

std::string Accepts(const TAxisKind& kind) {
  if (!kind.Words.empty()) return kind.Words[0] + " or " + kind.Words[1];
  // A Low this far down, as for agents, is just the limit of int, so the message gives only the
  // upper bound.
  if (kind.Low < -1000000) return "a whole number of at most " + std::to_string(kind.High);
  return "a whole number from " + std::to_string(kind.Low) + " to " + std::to_string(kind.High);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const auto at = text.find(separator, from);
    // Empty parts are kept: "1,,2" gives "1", "" and "2", which lets AddItem refuse the empty one.
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

// Appends the values of one list item; returns the reason on refusal.
std::optional<std::string> AddItem(const TAxisKind& kind, const std::string& item, std::vector<int>& values) {
  const std::string name = kind.Name;
  if (item.empty()) return "an empty value in the list";
  if (!kind.Words.empty()) {
    for (std::size_t i = 0; i < kind.Words.size(); ++i) {
      if (item == kind.Words[i]) {
        values.push_back(kind.WordValues[i]);
        return std::nullopt;
      }
    }
    return "'" + item + "' is not accepted; " + name + " takes " + Accepts(kind);
  }
  // Wide enough that an out-of-range value is told apart from a non-number.
  constexpr long long kAny = 999'999'999'999LL;
  const auto parts = Split(item, ':');
  if (parts.size() == 1) {
    const auto v = ParseWhole(item, -kAny, kAny);
    if (!v) return "'" + item + "' is not a whole number";
    if (*v < kind.Low || *v > kind.High) return item + " is out of range; " + name + " takes " + Accepts(kind);
    values.push_back(static_cast<int>(*v));
    return std::nullopt;
  }
  if (parts.size() != 3) return "'" + item + "' is neither a value nor a range FROM:TO:STEP";
  const auto from = ParseWhole(parts[0], -kAny, kAny);
  const auto to = ParseWhole(parts[1], -kAny, kAny);
  const auto step = ParseWhole(parts[2], -kAny, kAny);
  if (!from || !to || !step) return "range '" + item + "' needs three whole numbers FROM:TO:STEP";
  if (*step <= 0) return "range '" + item + "' has step " + parts[2] + "; the step must be positive";
  if (*from > *to) return "range '" + item + "' yields no value (FROM is above TO)";
  // The last value really reached, which may lie below TO: 0:181:20 ends at 0 + 181 / 20 * 20 =
  // 180, so threshold accepts it although 181 is out of range.
  const long long last = *from + (*to - *from) / *step * *step;
  // The values rise steadily, so checking both ends covers those between.
  for (const long long v : {*from, last}) {
    if (v < kind.Low || v > kind.High)
      return "range '" + item + "' reaches " + std::to_string(v) + ", out of range; " + name + " takes " +
             Accepts(kind);
  }
  // Counted before anything is stored, so a huge range is refused without filling memory. For
  // 0:8:4 this is 8 / 4 + 1 = 3.
  if ((last - *from) / *step + 1 > TSweepPlan::kMaxRuns)
    return "range '" + item + "' has more than " + std::to_string(TSweepPlan::kMaxRuns) + " values";
  for (long long v = *from; v <= last; v += *step) values.push_back(static_cast<int>(v));
  return std::nullopt;
}

void Apply(const std::string& name, int value, TSetup& setup, TStepControls& controls) {
  if (name == "threshold") controls.AngleThreshold = value;
  else if (name == "wiggle") controls.Wiggle = value;
  else if (name == "selection") controls.SelectionMode = value;
  else if (name == "agents") setup.AgentCount = value;
  else if (name == "cell-size") setup.CellSize = value;
  else if (name == "centres") setup.TenCentres = value != 0;
}

}  // namespace

const std::vector<std::string>& SweepNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& k : AxisKinds()) n.push_back(k.Name);
    return n;
  }();
  return names;
}

std::variant<TSweepAxis, std::string> ParseSweepAxis(const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos) return "'" + text + "' is not NAME=VALUES";
  TSweepAxis axis{text.substr(0, eq), {}};
  const TAxisKind* kind = FindKind(axis.Name);
  if (!kind) {
    std::string names;
    for (const auto& n : SweepNames()) names += (names.empty() ? "" : ", ") + n;
    return "unknown name '" + axis.Name + "'; it sweeps " + names;
  }
  const std::string values = text.substr(eq + 1);
  if (values.empty()) return "an empty list of values";
  for (const auto& item : Split(values, ',')) {
    if (auto why = AddItem(*kind, item, axis.Values)) return *why;
    // Checked again after each item, since several lists or ranges can exceed the limit together
    // while each stays within it.
    if (static_cast<long long>(axis.Values.size()) > TSweepPlan::kMaxRuns)
      return "more than " + std::to_string(TSweepPlan::kMaxRuns) + " values";
  }
  return axis;
}

std::string AxisValueText(const std::string& name, int value) {
  // The reverse of the word lookup in AddItem. Numeric kinds, unknown names and values without a
  // word are given as plain numbers.
  if (const TAxisKind* kind = FindKind(name); kind && !kind->Words.empty()) {
    for (std::size_t i = 0; i < kind->Words.size(); ++i)
      if (kind->WordValues[i] == value) return kind->Words[i];
  }
  return std::to_string(value);
}

std::optional<long long> TSweepPlan::CountRuns(const std::vector<TSweepAxis>& axes, long long repetitions) {
  long long count = repetitions;
  for (const auto& axis : axes) {
    const auto n = static_cast<long long>(axis.Values.size());
    // Dividing the limit avoids a product that could overflow. If the limit were 100, a count of 4
    // and n = 30 would be refused because 4 > 100 / 30 = 3.
    if (n > 0 && count > kMaxRuns / n) return std::nullopt;
    count *= n;
  }
  if (count > kMaxRuns) return std::nullopt;
  return count;
}

TSweepPlan::TSweepPlan(TSetup base, TStepControls controls, std::vector<TSweepAxis> axes, long long repetitions,
                       std::uint32_t seed, long long steps)
    : base_(base), controls_(controls), axes_(std::move(axes)), repetitions_(repetitions), seed_(seed),
      steps_(steps) {
  // Multiplied without a check, so the axes must already be within the limit, which CountRuns can
  // tell.
  for (const auto& axis : axes_) combinations_ *= static_cast<long long>(axis.Values.size());
  runCount_ = combinations_ * repetitions_;
}

TSweepPlan TSweepPlan::FromDesign(TSetup base, TStepControls controls, TDesign design, long long repetitions,
                                  std::uint32_t seed, long long steps) {
  TSweepPlan plan(base, controls, {}, repetitions, seed, steps);
  plan.design_ = std::move(design);
  // The constructor counted for an empty list of axes, so both counts are set again from the rows
  // of the design.
  plan.combinations_ = static_cast<long long>(plan.design_.Rows.size());
  plan.runCount_ = plan.combinations_ * repetitions;
  return plan;
}

TRunParams TSweepPlan::Run(long long k) const {
  TRunParams p;
  p.Run = k;
  p.Setup = base_;
  p.Controls = controls_;
  p.Steps = steps_;
  p.AverageFrom = averageFrom_;
  p.StopWhenFrozen = stopWhenFrozen_;
  // Consecutive runs get consecutive seeds, modulo 2^32: base seed 4294967295 gives run 1 the seed
  // 0. ReadResults reverses this to recover the base seed.
  p.Seed = static_cast<std::uint32_t>(seed_ + static_cast<std::uint64_t>(k));
  // A repetition goes through all combinations before the next begins: with 6 combinations, run 8
  // is combination 2 of the second repetition. There must be at least one combination.
  long long combination = k % combinations_;
  if (Design()) {
    const auto& row = design_.Rows[static_cast<std::size_t>(combination)];
    for (std::size_t i = 0; i < design_.Names.size(); ++i) Apply(design_.Names[i], row[i], p.Setup, p.Controls);
    return p;
  }
  // Reads the combination as a number whose digits are the axis positions, the last axis changing
  // fastest. With axes of 2 and 3 values, combination 5 takes 5 % 3 = 2 on the last axis, then 5 /
  // 3 = 1 on the first.
  for (auto axis = axes_.rbegin(); axis != axes_.rend(); ++axis) {
    const auto n = static_cast<long long>(axis->Values.size());
    Apply(axis->Name, axis->Values[static_cast<std::size_t>(combination % n)], p.Setup, p.Controls);
    combination /= n;
  }
  return p;
}

std::vector<long long> TSweepPlan::ShardRuns(const TShard& shard) const {
  std::vector<long long> runs;
  // Shard 1 of 3 in a sweep of 8 runs gets 1, 4 and 7. Count must be positive for the loop to
  // advance. ReadEarlierRows tests membership by the same remainder, so the two must change
  // together.
  for (long long k = shard.Index; k < runCount_; k += shard.Count) runs.push_back(k);
  return runs;
}

}  // namespace torvella::sim
