/*
 * Turns the text or values given for a sweep into axes, and axes or a table of design rows into
 * numbered runs. Text is split into items, and a builder checks each one and stores it as a short
 * arithmetic progression, so long ranges are never expanded while parsing. A plan then works out
 * the parameters of run k from k alone, with no state kept between runs. It also hashes its inputs
 * into an id that tells one sweep from another. Functions that check input return the reason as
 * text, and an empty optional means the input was accepted.
 */
#include "sweep_plan.h"

#include <algorithm>
#include <cstdio>

#include "model/parameters.h"
#include "split.h"

namespace torvella::lab {

namespace {

}  // namespace

// What the text can hold is checked here, the values by the builder, as
// they are for a caller that holds values.
std::optional<std::string> AddAxisItem(const TParameter& kind, const std::string& item, TAxisBuilder& axis) {
  if (item.empty()) return "an empty value in the list";
  // Parameters with words skip the range syntax altogether, so a colon has no special meaning for
  // them.
  if (!kind.Words.empty()) return axis.AddWord(item);
  // Wide enough that an out-of-range value is told apart from a non-number.
  constexpr long long kAny = 999'999'999'999LL;
  const auto parts = Split(item, ':');
  if (parts.size() == 1) {
    const auto v = ParseWhole(item, -kAny, kAny);
    if (!v) return "'" + item + "' is not a whole number";
    return axis.Add(*v, item);
  }
  if (parts.size() != 3) return "'" + item + "' is neither a value nor a range FROM:TO:STEP";
  const auto from = ParseWhole(parts[0], -kAny, kAny);
  const auto to = ParseWhole(parts[1], -kAny, kAny);
  const auto step = ParseWhole(parts[2], -kAny, kAny);
  if (!from || !to || !step) return "range '" + item + "' needs three whole numbers FROM:TO:STEP";
  // The builder divides by the step and takes the range as ascending, so both are settled before
  // AddRange is called.
  if (*step <= 0) return "range '" + item + "' has step " + parts[2] + "; the step must be positive";
  if (*from > *to) return "range '" + item + "' yields no value (FROM is above TO)";
  return axis.AddRange(*from, *to, *step, "'" + item + "'");
}

namespace {

// FNV-1a, 64 bits: enough to tell sweeps apart, not a defence against
// someone forging a file on purpose.
struct THash {
  std::uint64_t Value = 1469598103934665603ULL;
  void Add(const std::string& text) {
    // Reading bytes as unsigned keeps the hash the same whether or not plain char is signed on the
    // platform.
    for (const unsigned char c : text) {
      Value ^= c;
      Value *= 1099511628211ULL;
    }
    // Without it, adding "a" then "bc" would hash the same as adding "ab" then "c".
    Value ^= 0xff;  // a separator no text holds
    Value *= 1099511628211ULL;
  }
};

void Apply(EParameter id, int value, TSetup& setup, TStepControls& controls) {
  SetParameter(Parameter(id), value, setup, controls);
}

}  // namespace

TAxisBuilder::TAxisBuilder(const TParameter& kind, std::string name) : kind_(kind), name_(std::move(name)) {
  axis_.Parameter = kind.Id;
}

// Every accepted item goes through here. An item over the limit has already been stored when the
// reason is returned, so an axis that was refused must be dropped, as ParseSweepAxis does by
// returning without Finish.
std::optional<std::string> TAxisBuilder::Append(long long from, long long step, long long count) {
  // The last field is the count before this item, which makes it the index of the item's first
  // value. Adding 5 and then 10:30:10 gives starts 0 and 1.
  axis_.Items.push_back({from, step, count, axis_.Count()});
  if (axis_.Count() > TSweepPlan::kMaxRuns)
    return "more than " + std::to_string(TSweepPlan::kMaxRuns) + " values (the most a sweep can have)";
  return std::nullopt;
}

std::optional<std::string> TAxisBuilder::Add(long long value, const std::string& spelled) {
  if (!InRange(kind_, value))
    return spelled + " is out of range; " + name_ + " takes " + Accepts(kind_, false);
  return Append(value, 1, 1);
}

std::optional<std::string> TAxisBuilder::AddWord(const std::string& word) {
  if (const auto v = ParseParameter(kind_, word); v && !kind_.Words.empty()) return Append(*v, 1, 1);
  return "'" + word + "' is not accepted; " + name_ + " takes " + Accepts(kind_, false);
}

// Expects a positive step and from no greater than to. The last value is the last one the step
// really reaches, not the bound: 0:100:45 ends at 90 and has 90 / 45 + 1 = 3 values.
std::optional<std::string> TAxisBuilder::AddRange(long long from, long long to, long long step,
                                                  const std::string& quoted) {
  const long long last = from + (to - from) / step * step;
  // The values between the two ends lie between them, so checking the ends covers the whole range.
  // A bound that is out of range does no harm if the step stops short of it.
  for (const long long v : {from, last}) {
    if (v < kind_.Low || v > kind_.High)
      return "range " + quoted + " reaches " + std::to_string(v) + ", out of range; " + name_ + " takes " +
             Accepts(kind_, false);
  }
  return Append(from, step, (last - from) / step + 1);
}

// Moves the axis out, so the builder is spent after a successful call.
std::variant<TSweepAxis, std::string> TAxisBuilder::Finish() {
  if (axis_.Items.empty()) return std::string("an empty list of values");
  return std::move(axis_);
}

std::string UnknownAxis(const std::string& given, const TNaming& names) {
  return "unknown name '" + given + "'; it sweeps " + SweepNameList(names);
}

std::variant<TSweepAxis, std::string> ParseSweepAxis(const std::string& text, const TNaming& names) {
  const auto eq = text.find('=');
  if (eq == std::string::npos) return "'" + text + "' is not NAME=VALUES";
  const std::string name = text.substr(0, eq);
  const TParameter* kind = FindParameter(name);
  // A parameter that exists but cannot be swept gets the same answer as an unknown one.
  if (!kind || !kind->Sweepable) return UnknownAxis(name, names);
  TAxisBuilder axis(*kind, names.SweepName(*kind));
  const std::string values = text.substr(eq + 1);
  // Nothing after the equals sign is reported as an empty list, while a gap between commas is
  // reported as an empty value.
  if (values.empty()) return axis.Finish();
  for (const auto& item : Split(values, ',')) {
    if (auto why = AddAxisItem(*kind, item, axis)) return *why;
  }
  return axis.Finish();
}

// Needs at least one item and an i from 0 up to, but not including, Count(). The search relies on
// starts that ascend in item order. With items 5 and 10:30:10, i = 3 finds the second item, which
// starts at 1, and gives 10 + (3 - 1) * 10 = 30.
int TSweepAxis::Value(long long i) const {
  // The last item starting at or before i.
  std::size_t low = 0, high = Items.size();
  while (high - low > 1) {
    const std::size_t mid = (low + high) / 2;
    if (Items[mid].Start <= i) low = mid;
    else high = mid;
  }
  const TItem& item = Items[low];
  return static_cast<int>(item.From + (i - item.Start) * item.Step);
}

std::vector<int> TSweepAxis::Values() const {
  std::vector<int> values;
  for (long long i = 0; i < Count(); ++i) values.push_back(Value(i));
  return values;
}

std::optional<long long> TSweepPlan::CountRuns(const std::vector<TSweepAxis>& axes, long long repetitions) {
  long long count = repetitions;
  for (const auto& axis : axes) {
    const long long n = axis.Count();
    // Dividing the limit instead of multiplying the count finds an excess before the product can
    // overflow.
    if (n > 0 && count > kMaxRuns / n) return std::nullopt;
    count *= n;
  }
  // Still needed for when there are no axes and the repetitions alone exceed the limit.
  if (count > kMaxRuns) return std::nullopt;
  return count;
}

TSweepPlan::TSweepPlan(TSetup base, TStepControls controls, std::vector<TSweepAxis> axes, long long repetitions,
                       std::uint32_t seed, long long steps)
    : base_(base), controls_(controls), axes_(std::move(axes)), repetitions_(repetitions), seed_(seed),
      steps_(steps) {
  // These products are not checked here; CountRuns is what tests the same product against the
  // limit.
  for (const auto& axis : axes_) combinations_ *= axis.Count();
  runCount_ = combinations_ * repetitions_;
}

TSweepPlan TSweepPlan::FromDesign(TSetup base, TStepControls controls, TDesign design, long long repetitions,
                                  std::uint32_t seed, long long steps) {
  // The plan is built without axes, and both counts are then replaced, since a design has one
  // combination per row.
  TSweepPlan plan(base, controls, {}, repetitions, seed, steps);
  plan.design_ = std::move(design);
  plan.combinations_ = static_cast<long long>(plan.design_.Rows.size());
  plan.runCount_ = plan.combinations_ * repetitions;
  return plan;
}

TSweepPlan::TRecord TSweepPlan::Record(long long listed) const {
  std::vector<std::pair<EParameter, std::vector<long long>>> swept;
  for (const auto id : design_.Parameters) swept.push_back({id, {}});
  for (const auto& axis : axes_) {
    auto& [id, values] = swept.emplace_back(axis.Parameter, std::vector<long long>{});
    // An axis with more values than `listed` records only its single values and leaves its ranges
    // out. Design parameters are named with no values.
    if (axis.Count() <= listed) {
      for (long long i = 0; i < axis.Count(); ++i) values.push_back(axis.Value(i));
    } else {
      for (const auto& item : axis.Items)
        if (item.Count == 1) values.push_back(item.From);
    }
  }
  return {Id(), WrittenParameters(base_, controls_, swept)};
}

// Both rules enter the id and every run's parameters, so they must be set before Id, Record or Run
// is called.
void TSweepPlan::SetRunRules(long long averageFrom, long long stopWhenFrozen) {
  averageFrom_ = averageFrom;
  stopWhenFrozen_ = stopWhenFrozen;
}

std::string TSweepPlan::Id() const {
  // Everything that makes the runs what they are, a swept parameter by
  // its values rather than by the fixed one it overrides.
  THash hash;
  hash.Add("sweep 1");
  using E = EParameter;
  // Skips a parameter that an axis or the design sets, so two sweeps that differ only in an
  // overridden base value share an id.
  const auto fixed = [&](E id, const std::string& value) {
    for (const auto& axis : axes_)
      if (axis.Parameter == id) return;
    for (const auto designed : design_.Parameters)
      if (designed == id) return;
    hash.Add(std::string(Parameter(id).Option) + "=" + value);
  };
  fixed(E::kThreshold, std::to_string(controls_.AngleThreshold));
  fixed(E::kWiggle, std::to_string(controls_.Wiggle));
  fixed(E::kSelection, std::to_string(controls_.SelectionMode));
  fixed(E::kAgents, std::to_string(base_.AgentCount));
  fixed(E::kCellSize, std::to_string(base_.CellSize));
  fixed(E::kCentres, ParameterText(Parameter(E::kCentres), base_.TenCentres ? 1 : 0));
  hash.Add("width=" + std::to_string(base_.Width));
  hash.Add("height=" + std::to_string(base_.Height));
  hash.Add("steps=" + std::to_string(steps_));
  hash.Add("seed=" + std::to_string(seed_));
  hash.Add("runs=" + std::to_string(repetitions_));
  hash.Add("average-from=" + std::to_string(averageFrom_));
  hash.Add("stop-when-frozen=" + std::to_string(stopWhenFrozen_));
  if (Design()) {
    // A design's parameters are swept in every row, so their fixed values
    // do not count either (they were left out above only for axes).
    hash.Add("design");
    for (const auto id : design_.Parameters) hash.Add(Parameter(id).Option);
    // Row order counts, because Run picks a row by its index.
    for (const auto& row : design_.Rows) {
      std::string text;
      for (const int v : row) text += std::to_string(v) + ",";
      hash.Add(text);
    }
  }
  // Axis order counts too, since it decides which run number gets which combination.
  for (const auto& axis : axes_) {
    hash.Add("axis " + std::string(Parameter(axis.Parameter).Option) + " " + std::to_string(axis.Count()));
    // The values as the longest arithmetic runs, taken greedily from the
    // front: the same for every spelling of one list ("0,45,90" and
    // "0:90:45"), found without listing the values one by one.
    struct TRun {
      long long From = 0, Step = 0, Count = 0, Last = 0;
    } run;
    const auto emit = [&] {
      if (run.Count > 0)
        hash.Add(std::to_string(run.From) + ":" + std::to_string(run.Count > 1 ? run.Step : 0) + ":" +
                 std::to_string(run.Count));
      run = {};
    };
    // A second value always fixes the step, and a value that does not fit closes the run and
    // starts the next. So 0, 45, 90, 100 becomes 0:45:3 and 100:0:1, written as from, step and
    // count.
    const auto feed = [&](long long v) {
      if (run.Count == 0) {
        run = {v, 0, 1, v};
      } else if (run.Count == 1) {
        run.Step = v - run.Last;
        run.Count = 2;
        run.Last = v;
      } else if (v - run.Last == run.Step) {
        ++run.Count;
        run.Last = v;
      } else {
        emit();
        run = {v, 0, 1, v};
      }
    };
    for (const auto& item : axis.Items) {
      // Once two of the item's values are in the run, the run's step is
      // the item's and the rest of the item only lengthens it.
      const long long single = std::min<long long>(item.Count, 3);
      // Three values are needed because the first may join the run before it. In "3,5:20:5" the 5
      // pairs with 3 at step 2, 10 breaks that run, and 15 sets step 5; the remaining 20 is then
      // only counted.
      for (long long i = 0; i < single; ++i) feed(item.From + i * item.Step);
      if (item.Count > single) {
        run.Count += item.Count - single;
        run.Last = item.From + (item.Count - 1) * item.Step;
      }
    }
    emit();
  }
  // Room for the s, sixteen hex digits and the terminating zero.
  char id[18];
  std::snprintf(id, sizeof id, "s%016llx", static_cast<unsigned long long>(hash.Value));
  return id;
}

// Needs at least one combination, since k is reduced modulo their number. All combinations run
// once before any repeats, so repetitions of one lie combinations_ apart.
TRunParams TSweepPlan::Run(long long k) const {
  TRunParams p;
  p.Run = k;
  p.Setup = base_;
  p.Controls = controls_;
  p.Steps = steps_;
  p.AverageFrom = averageFrom_;
  p.StopWhenFrozen = stopWhenFrozen_;
  // Each run gets its own seed, repetitions included; the sum wraps around at 32 bits.
  p.Seed = static_cast<std::uint32_t>(seed_ + static_cast<std::uint64_t>(k));
  long long combination = k % combinations_;
  if (Design()) {
    const auto& row = design_.Rows[static_cast<std::size_t>(combination)];
    for (std::size_t i = 0; i < design_.Parameters.size(); ++i) Apply(design_.Parameters[i], row[i], p.Setup, p.Controls);
    return p;
  }
  // Reads the combination as a number with one digit per axis, the last axis changing fastest.
  // With axes of 2 and 3 values and 2 repetitions, run 10 is combination 4: index 4 % 3 = 1 on the
  // last axis, then 4 / 3 = 1 on the first.
  for (auto axis = axes_.rbegin(); axis != axes_.rend(); ++axis) {
    const long long n = axis->Count();
    Apply(axis->Parameter, axis->Value(combination % n), p.Setup, p.Controls);
    combination /= n;
  }
  return p;
}

bool TShard::Valid(long long index, long long count) {
  return count >= 1 && count <= TSweepPlan::kMaxRuns && index >= 0 && index < count;
}

// Counts the run numbers Index, Index + Count and so on below runCount_. With 10 runs, shard 1 of
// 3 has (10 - 1 - 1) / 3 + 1 = 3, namely 1, 4 and 7. Count must not be zero, which Valid ensures.
long long TSweepPlan::ShardRunCount(const TShard& shard) const {
  return shard.Index < runCount_ ? (runCount_ - shard.Index - 1) / shard.Count + 1 : 0;
}

}  // namespace torvella::lab
