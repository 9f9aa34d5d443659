#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "design.h"
#include "model/parameters.h"
#include "naming.h"
#include "model/world.h"

namespace torvella::lab {

// One swept parameter and the values it takes, in the order given.
// selection holds kRouletteWheel / kHillClimbing, centres 1 (ten) / 0 (one).
// The values are kept as the list items were given (a range stays a
// range), so a long list costs no memory until a run asks for its value.
struct TSweepAxis {
  // Count values From, From + Step, ...; Start is the index of the first
  // one in the whole axis.
  struct TItem {
    long long From = 0;
    long long Step = 1;
    long long Count = 1;
    long long Start = 0;
  };
  EParameter Parameter = EParameter::kThreshold;
  std::vector<TItem> Items;

  long long Count() const { return Items.empty() ? 0 : Items.back().Start + Items.back().Count; }
  // Value i of the axis, 0 <= i < Count().
  int Value(long long i) const;
  // Every value in order; only for short axes (tests, messages).
  std::vector<int> Values() const;
};

// Builds an axis from values as a caller holds them (a list, a range),
// with the checks --sweep makes of the same values: each in the
// parameter's range, at most TSweepPlan::kMaxRuns of them, not none. The
// reasons name the parameter `name`, as the caller's messages do.
class TAxisBuilder {
 public:
  TAxisBuilder(const TParameter& kind, std::string name);
  // One whole number, `spelled` as it was given.
  std::optional<std::string> Add(long long value, const std::string& spelled);
  // One of the parameter's words ("roulette").
  std::optional<std::string> AddWord(const std::string& word);
  // From, From + Step, ... up to To, both ends included; Step > 0 and
  // From <= To. `quoted` is the range as it was given, for the message.
  std::optional<std::string> AddRange(long long from, long long to, long long step, const std::string& quoted);
  // The axis, or why it cannot be one (no value at all).
  std::variant<TSweepAxis, std::string> Finish();

 private:
  std::optional<std::string> Append(long long from, long long step, long long count);
  const TParameter& kind_;
  std::string name_;
  TSweepAxis axis_;
};

// Reads one list item of --sweep NAME=VALUES (a value, or FROM:TO:STEP)
// into the axis; returns the reason on refusal.
std::optional<std::string> AddAxisItem(const TParameter& kind, const std::string& item, TAxisBuilder& axis);

// Why NAME is no axis: "unknown name 'width'; it sweeps threshold, ...".
std::string UnknownAxis(const std::string& given, const TNaming& names);

// Parses "NAME=VALUES" as given to --sweep; VALUES is a comma list whose
// items are single values or FROM:TO:STEP ranges (both ends included).
// On refusal returns the reason, without the option name, naming the
// parameters as `names` does.
std::variant<TSweepAxis, std::string> ParseSweepAxis(const std::string& text, const TNaming& names);

// Which runs this process takes: those whose index modulo Count is Index.
struct TShard {
  long long Index = 0;
  long long Count = 1;
  // Whether index of count names a shard: count from 1 to
  // TSweepPlan::kMaxRuns, index from 0 to count - 1.
  static bool Valid(long long index, long long count);
};

// Everything run k of a sweep is: its world, its controls, its seed.
struct TRunParams {
  long long Run = 0;
  TSetup Setup;
  TStepControls Controls;
  std::uint32_t Seed = 0;
  long long Steps = 0;
  long long AverageFrom = 0;     // first step of the mean and maximum
  long long StopWhenFrozen = 0;  // end after this many steps without a change; 0: never
};

// The fixed numbering of a sweep's runs. Combinations come first, the axes
// in the order they were given with the last one varying fastest; the
// repetitions come after, so run k is combination k mod C of repetition
// k div C (C combinations). A sweep cut short thus covers every
// combination once before it repeats any. Run k is seeded with
// seed + k (mod 2^32).
class TSweepPlan {
 public:
  // Largest sweep accepted; run indices and counts stay well inside 64 bits
  // and a list of the runs still fits in memory.
  static constexpr long long kMaxRuns = 100'000'000;

  TSweepPlan(TSetup base, TStepControls controls, std::vector<TSweepAxis> axes, long long repetitions,
             std::uint32_t seed, long long steps);
  // A design table instead of a grid: its rows are the combinations, in
  // their order.
  static TSweepPlan FromDesign(TSetup base, TStepControls controls, TDesign design, long long repetitions,
                               std::uint32_t seed, long long steps);
  // Where every run's averaging starts and when a frozen run ends.
  void SetRunRules(long long averageFrom, long long stopWhenFrozen);

  // The number of runs, or nothing when it exceeds kMaxRuns.
  static std::optional<long long> CountRuns(const std::vector<TSweepAxis>& axes, long long repetitions);

  long long RunCount() const { return runCount_; }
  long long CombinationCount() const { return combinations_; }
  TRunParams Run(long long k) const;
  // How many runs a shard has: those with index Index, Index + Count, ...
  long long ShardRunCount(const TShard& shard) const;
  const std::vector<TSweepAxis>& Axes() const { return axes_; }
  // What a record of the plan (a .meta.json) says of it: its identity, and
  // every parameter's name and value as the table writes them, the fixed
  // world's and the swept ones'. An axis lists every value when it has at
  // most `listed`, else only the single values among its list items; a
  // design's column lists none (its rows tell them).
  struct TRecord {
    std::string Id;
    TWrittenParameters Parameters;
  };
  TRecord Record(long long listed) const;
  // "s" and sixteen hex digits (never read as a number, by pandas say),
  // which differ between two sweeps unless they have the
  // same set-up, controls, steps, seed, axes and runs, so that rows of one
  // sweep are never taken for rows of another. Parameters a sweep axis
  // overrides do not count; neither does how a list was spelled. A design
  // counts by its rows, and the run rules count too. Costs a pass over the
  // axes' list items or the design's rows: keep it rather than ask again.
  std::string Id() const;
  // The design table, or nullptr for a grid.
  const TDesign* Design() const { return design_.Parameters.empty() && design_.Rows.empty() ? nullptr : &design_; }
  long long Repetitions() const { return repetitions_; }
  const TSetup& Base() const { return base_; }
  const TStepControls& Controls() const { return controls_; }
  long long Steps() const { return steps_; }
  std::uint32_t Seed() const { return seed_; }
  long long AverageFrom() const { return averageFrom_; }
  long long StopWhenFrozen() const { return stopWhenFrozen_; }

 private:
  TSetup base_;
  TStepControls controls_;
  std::vector<TSweepAxis> axes_;
  long long repetitions_;
  std::uint32_t seed_;
  long long steps_;
  TDesign design_;
  long long averageFrom_ = 0;
  long long stopWhenFrozen_ = 0;
  long long combinations_ = 1;
  long long runCount_ = 0;
};

}  // namespace torvella::lab
