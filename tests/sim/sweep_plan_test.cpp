/*
 * Checks directly, without starting the program, how a sweep is parsed, numbered and refused. Axis
 * text becomes axes; axes with a fixed set-up, controls, a repetition count and a first seed make
 * a plan; the plan yields the parameters of run k on request. Whole requests go through
 * CheckSweep, which returns nothing or one sentence, compared here word for word. The names in
 * those sentences come from a naming object, so the rules are checked under the runner's names and
 * under bracketed ones. The axis builder's refusals are held against the parser's own text, which
 * keeps the two alike.
 */
#include "lab/sweep_plan.h"

#include "lab/sweep.h"

#include "cli/naming.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>

namespace torvella::sim {
using namespace lab;
using cli::RunnerNaming;
namespace {

// A refused text adds a failure that shows the reason, but ADD_FAILURE does not stop the caller;
// the std::get after it then throws std::bad_variant_access, so no test goes on with an axis it
// did not get.
TSweepAxis Axis(const std::string& text) {
  auto parsed = ParseSweepAxis(text, RunnerNaming());
  if (auto* why = std::get_if<std::string>(&parsed)) ADD_FAILURE() << text << ": " << *why;
  return std::get<TSweepAxis>(parsed);
}

// --- numbering and seeding -------------------------------------------------

// Two axes, three repetitions, a seed two below 2^32 so that the seeds wrap.
TEST(SweepPlan, RunsAreCombinationsLastFastestThenRepetitionsWithWrappingSeeds) {
  // Four combinations, repeated three times, give runs 0 to 11. Run k has combination k % 4 and
  // seed 4294967294 + k modulo 2^32: run 7 is combination 3, threshold 90 with hill climbing, and
  // its seed is 7 - 2 = 5.
  const TSweepPlan plan({}, {}, {Axis("threshold=0,90"), Axis("selection=roulette,hill")}, 3, 4294967294u, 50);
  ASSERT_EQ(plan.RunCount(), 12);
  ASSERT_EQ(plan.CombinationCount(), 4);
  struct TCase {
    long long Run;
    int Threshold;
    int Selection;
    std::uint32_t Seed;
  };
  const TCase cases[] = {
      {0, 0, kRouletteWheel, 4294967294u}, {1, 0, kHillClimbing, 4294967295u}, {2, 90, kRouletteWheel, 0u},
      {3, 90, kHillClimbing, 1u},          {4, 0, kRouletteWheel, 2u},          {7, 90, kHillClimbing, 5u},
      {8, 0, kRouletteWheel, 6u},          {11, 90, kHillClimbing, 9u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("run " + std::to_string(c.Run));
    const TRunParams p = plan.Run(c.Run);
    EXPECT_EQ(p.Run, c.Run);
    EXPECT_EQ(p.Controls.AngleThreshold, c.Threshold);
    EXPECT_EQ(p.Controls.SelectionMode, c.Selection);
    EXPECT_EQ(p.Seed, c.Seed);
    EXPECT_EQ(p.Steps, 50);
  }
}

TEST(SweepPlan, AxesOfDifferentSizesAndUnsweptParametersKeepTheirFixedValues) {
  TSetup base;
  base.Width = 200;
  base.Height = 120;
  base.CellSize = 5;
  TStepControls controls;
  controls.AngleThreshold = 33;
  // Agents take 10, 20 and 30, centres two values and wiggle one, so there are 3 * 2 * 1 = 6
  // combinations and 12 runs. The axis with one value adds no runs but still sets the wiggle in
  // each.
  const TSweepPlan plan(base, controls, {Axis("agents=10:30:10"), Axis("centres=one,ten"), Axis("wiggle=5")}, 2, 100,
                        10);
  ASSERT_EQ(plan.RunCount(), 12);
  const std::tuple<long long, int, bool> cases[] = {
      {0, 10, false}, {1, 10, true}, {2, 20, false}, {3, 20, true}, {4, 30, false}, {5, 30, true}, {6, 10, false},
      {11, 30, true},
  };
  for (const auto& [run, agents, ten] : cases) {
    SCOPED_TRACE("run " + std::to_string(run));
    const TRunParams p = plan.Run(run);
    EXPECT_EQ(p.Setup.AgentCount, agents);
    EXPECT_EQ(p.Setup.TenCentres, ten);
    EXPECT_EQ(p.Controls.Wiggle, 5);
    EXPECT_EQ(p.Controls.AngleThreshold, 33);
    EXPECT_EQ(p.Setup.CellSize, 5);
    EXPECT_EQ(p.Setup.Width, 200);
    EXPECT_EQ(p.Setup.Height, 120);
    EXPECT_EQ(p.Seed, 100u + static_cast<std::uint32_t>(run));
  }
}

TEST(SweepPlan, WithoutAxesEveryRunIsTheFixedSettingWithTheNextSeed) {
  TStepControls controls;
  controls.Wiggle = 12;
  // No axis at all still makes one combination, the fixed setting itself, so the run count is the
  // repetition count 3 and not 0.
  const TSweepPlan plan({}, controls, {}, 3, 7, 10);
  ASSERT_EQ(plan.RunCount(), 3);
  for (long long k = 0; k < 3; ++k) {
    EXPECT_EQ(plan.Run(k).Controls.Wiggle, 12);
    EXPECT_EQ(plan.Run(k).Seed, 7u + static_cast<std::uint32_t>(k));
  }
}

TEST(SweepPlan, ShardsSplitTheRunsByIndexModuloTheCount) {
  const TSweepPlan plan({}, {}, {Axis("threshold=0:90:10")}, 1, 0, 1);  // 10 runs
  // A shard is given as {index, count} and owns the runs k with k % count == index. Ten runs over
  // 3 shards split into 4, 3 and 3.
  EXPECT_EQ(plan.ShardRunCount({1, 3}), 3);  // 1, 4, 7
  EXPECT_EQ(plan.ShardRunCount({0, 3}), 4);  // 0, 3, 6, 9
  EXPECT_EQ(plan.ShardRunCount({9, 10}), 1);
  EXPECT_EQ(plan.ShardRunCount({0, 1}), 10);
  // More shards than runs is allowed: runs 0 to 9 leave none for index 11 of 12, and the answer is
  // zero, not an error.
  EXPECT_EQ(plan.ShardRunCount({11, 12}), 0);
}

TEST(SweepPlan, CountRunsRefusesSweepsBeyondTheLimit) {
  // 181 * 181 * 2 = 65522 runs are within the limit. The same axes repeated 10000 times would make
  // 327610000, past the limit of 100000000, and the count is then refused instead of returned.
  EXPECT_EQ(TSweepPlan::CountRuns({Axis("threshold=0:180:1"), Axis("wiggle=0:180:1")}, 2), 181 * 181 * 2);
  EXPECT_FALSE(TSweepPlan::CountRuns({Axis("threshold=0:180:1"), Axis("wiggle=0:180:1")}, 10000));
  EXPECT_FALSE(TSweepPlan::CountRuns({}, TSweepPlan::kMaxRuns + 1));
}

// --- parsing of --sweep ---------------------------------------------------

struct TAxisCase {
  std::string Text;
  std::vector<int> Values;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the axis text when a case
// fails, instead of the raw bytes of the struct.
void PrintTo(const TAxisCase& c, std::ostream* out) { *out << c.Text; }

class SweepAxisAccepted : public ::testing::TestWithParam<TAxisCase> {};

TEST_P(SweepAxisAccepted, GivesTheValuesInOrder) {
  auto parsed = ParseSweepAxis(GetParam().Text, RunnerNaming());
  ASSERT_TRUE(std::holds_alternative<TSweepAxis>(parsed)) << std::get<std::string>(parsed);
  EXPECT_EQ(std::get<TSweepAxis>(parsed).Values(), GetParam().Values);
  EXPECT_EQ(Parameter(std::get<TSweepAxis>(parsed).Parameter).Option, GetParam().Text.substr(0, GetParam().Text.find('=')));
}

// A range includes its end only when a step lands on it: 0:100:45 gives 0, 45, 90, since 135 is
// past 100. Ranges and single values may share a list, the order given is kept and duplicates
// stay, as 180,0,180 shows. Words become the numbers the parameter stores: hill is 2 and roulette
// 1.
INSTANTIATE_TEST_SUITE_P(
    Lists, SweepAxisAccepted,
    ::testing::Values(TAxisCase{"threshold=0:180:45", {0, 45, 90, 135, 180}},
                      TAxisCase{"threshold=0:100:45", {0, 45, 90}}, TAxisCase{"threshold=10:10:3", {10}},
                      TAxisCase{"wiggle=5", {5}}, TAxisCase{"wiggle=+7,0", {7, 0}},
                      TAxisCase{"threshold=0:30:15,90", {0, 15, 30, 90}},
                      TAxisCase{"agents=-5,0,100", {-5, 0, 100}}, TAxisCase{"agents=10000000", {10000000}},
                      TAxisCase{"cell-size=1:10:9", {1, 10}}, TAxisCase{"selection=hill,roulette", {2, 1}},
                      TAxisCase{"centres=one,ten", {0, 1}}, TAxisCase{"threshold=180,0,180", {180, 0, 180}}));

struct TRefusedCase {
  std::string Text;
  std::string Reason;  // part of the message
};

void PrintTo(const TRefusedCase& c, std::ostream* out) { *out << c.Text; }

class SweepAxisRefused : public ::testing::TestWithParam<TRefusedCase> {};

TEST_P(SweepAxisRefused, SaysWhy) {
  auto parsed = ParseSweepAxis(GetParam().Text, RunnerNaming());
  ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
  EXPECT_NE(std::get<std::string>(parsed).find(GetParam().Reason), std::string::npos)
      << std::get<std::string>(parsed);
}

// A range is judged by the values it produces: 0:200:100 gives 0, 100, 200 and is refused for
// reaching 200, while 90:0:15 gives none and is refused for that. An empty place in a list, as in
// 5,,6 or after a last comma, is an error and is not skipped.
INSTANTIATE_TEST_SUITE_P(
    BadInput, SweepAxisRefused,
    ::testing::Values(TRefusedCase{"speed=1", "unknown name 'speed'"}, TRefusedCase{"threshold", "NAME=VALUES"},
                      TRefusedCase{"threshold=", "empty list"}, TRefusedCase{"threshold=5,,6", "empty value"},
                      TRefusedCase{"threshold=5,", "empty value"},
                      TRefusedCase{"threshold=0:90:0", "step must be positive"},
                      TRefusedCase{"threshold=0:90:-15", "step must be positive"},
                      TRefusedCase{"threshold=90:0:15", "yields no value"},
                      TRefusedCase{"threshold=181", "181 is out of range"},
                      TRefusedCase{"wiggle=-1", "-1 is out of range"},
                      TRefusedCase{"threshold=0:200:100", "reaches 200, out of range"},
                      TRefusedCase{"threshold=-30:60:30", "reaches -30, out of range"},
                      TRefusedCase{"cell-size=0", "out of range"}, TRefusedCase{"cell-size=11", "out of range"},
                      TRefusedCase{"agents=10000001", "out of range"},
                      TRefusedCase{"threshold=abc", "not a whole number"},
                      TRefusedCase{"threshold=1:2", "neither a value nor a range"},
                      TRefusedCase{"threshold=1:x:2", "three whole numbers"},
                      TRefusedCase{"selection=0:1:1", "selection takes roulette or hill"},
                      TRefusedCase{"centres=three", "centres takes ten or one"}));

// --- what a sweep request must be -----------------------------------------

// Requests as a program fills them, without a command line: each breaks
// one rule (or none) and is refused with the runner's words for it.
// A sweep that can run: two runs of two thresholds, seeded. The cases
// below change one thing each.
TSweepRequest SmallSweep() {
  // Two thresholds times two repetitions make runs 0 to 3, the numbers that the refusals about
  // kept runs name.
  TSweepRequest r;
  r.Run.Seed = 1;
  r.Runs = 2;
  r.Axes = {Axis("threshold=0,90")};
  return r;
}

TEST(CheckSweep, RefusesEachRequestThatCannotRunWithItsReason) {
  struct TCase {
    const char* Name;
    std::function<void(TSweepRequest&)> Change;
    std::optional<std::string> Reason;
  };
  // The first case changes nothing and shows that the base request is accepted, so each later
  // refusal comes from that case's own change.
  const TCase cases[] = {
      {"runs", [](TSweepRequest&) {}, std::nullopt},
      {"no seed", [](TSweepRequest& r) { r.Run.Seed.reset(); }, "a sweep needs --seed S, so that it can be repeated"},
      {"resume to stdout", [](TSweepRequest& r) { r.Resume = true; },
       "--resume needs the --results FILE to resume"},
      {"design and axes",
       [](TSweepRequest& r) {
         r.DesignFile = "d.csv";
         r.Design = {{EParameter::kThreshold}, {{10}}};
       },
       "--design and --sweep cannot be combined; put every swept parameter in the design"},
      {"kept runs without a directory", [](TSweepRequest& r) { r.KeepRuns = {1}; },
       "--keep-runs LIST and --keep-dir DIR go together"},
      {"a directory without kept runs", [](TSweepRequest& r) { r.KeepDir = "kept"; },
       "--keep-runs LIST and --keep-dir DIR go together"},
      {"a kept run beyond the sweep",
       [](TSweepRequest& r) {
         r.KeepRuns = {1, 4};
         r.KeepDir = "kept";
       },
       "--keep-runs: run 4 is not in the sweep, whose runs are 0 to 3"},
      {"too many runs", [](TSweepRequest& r) { r.Runs = TSweepPlan::kMaxRuns; },
       "the sweep has more than 100000000 runs (--runs times the number of values of every --sweep)"},
      {"a swept cell size too large for the drawing",
       [](TSweepRequest& r) {
         r.Run.Setup.Width = 1;
         r.Run.Setup.CellSize = 1;  // the fixed set-up holds; the swept value does not
         // A cell of 4 needs at least 2 pixels a side, which a width of 1 lacks. The height of 404
         // in the message is the set-up's default.
         r.Axes = {Axis("cell-size=1,4")};
       },
       "--sweep cell-size: a drawing of 1 x 404 pixels holds no whole cell of size 4 (each side needs at least "
       "half a cell)"},
      {"a design row out of range",
       [](TSweepRequest& r) {
         // With the axes left in, the request would also break the rule against combining a design
         // with a sweep.
         r.Axes.clear();
         r.DesignFile = "d.csv";
         r.Design = {{EParameter::kCellSize}, {{4}, {11}}};
       },
       "--design: row 2: the cell size must be 1 to 10, not 11"},
  };
  for (const TCase& c : cases) {
    TSweepRequest r = SmallSweep();
    c.Change(r);
    EXPECT_EQ(CheckSweep(r, RunnerNaming()), c.Reason) << c.Name;
  }
}

// Another program's names: every name in the engine's sentences comes from
// the naming it is given, and none of the runner's options is left over.
class TBracketNaming : public TNaming {
 public:
  // Drops the two leading dashes of the runner's name and brackets the rest: --seed becomes
  // [seed]. A runner's option left in a sentence would still show its dashes there and fail the
  // comparison.
  std::string Name(EInput input) const override { return "[" + RunnerNaming().Name(input).substr(2) + "]"; }
  std::string Given(EInput input, const std::string& metavar) const override {
    return "[" + RunnerNaming().Name(input).substr(2) + (metavar.empty() ? "" : " " + metavar) + "]";
  }
  std::string Parameter(const TParameter& p) const override { return "[" + std::string(p.Column) + "]"; }
  std::string SweepName(const TParameter& p) const override { return p.Column; }
  std::string Axis(const TParameter& p) const override { return "[axis " + std::string(p.Column) + "]"; }
};

TEST(CheckSweep, SaysEachReasonInTheCallersNames) {
  struct TCase {
    std::function<void(TSweepRequest&)> Change;
    std::string Reason;
  };
  const TCase cases[] = {
      {[](TSweepRequest& r) { r.Run.Seed.reset(); }, "a sweep needs [seed S], so that it can be repeated"},
      {[](TSweepRequest& r) { r.Resume = true; }, "[resume] needs the [results FILE] to resume"},
      {[](TSweepRequest& r) { r.Design = {{EParameter::kThreshold}, {{10}}}; },
       "[design] and [sweep] cannot be combined; put every swept parameter in the design"},
      {[](TSweepRequest& r) { r.KeepRuns = {1}; }, "[keep-runs LIST] and [keep-dir DIR] go together"},
      {[](TSweepRequest& r) {
         r.KeepRuns = {1, -1};
         // Takes the place of KeepDir: kept runs that are only reported need no directory, so the
         // request passes the rule that the two go together and fails on run -1.
         r.KeptToReport = true;
       },
       "[keep-runs]: run -1 is not in the sweep, whose runs are 0 to 3"},
      {[](TSweepRequest& r) { r.Runs = TSweepPlan::kMaxRuns; },
       "the sweep has more than 100000000 runs ([runs] times the number of values of every [sweep])"},
      {[](TSweepRequest& r) {
         r.Run.Setup.Width = 1;
         r.Run.Setup.CellSize = 1;
         r.Axes = {Axis("cell-size=1,4")};
       },
       "[axis cell_size]: a drawing of 1 x 404 pixels holds no whole cell of size 4 (each side needs at least "
       "half a cell)"},
      {[](TSweepRequest& r) {
         r.Axes.clear();
         r.Design = {{EParameter::kCellSize}, {{4}, {11}}};
       },
       "[design]: row 2: the cell size must be 1 to 10, not 11"},
      {[](TSweepRequest& r) { r.Run.AverageFrom = 10; },
       "[average-from] 10 leaves no step to average; it must be below [steps] 10"},
  };
  for (const TCase& c : cases) {
    TSweepRequest r = SmallSweep();
    // Set before the change so that the last case has AverageFrom equal to Steps. Steps count from
    // 0, so averaging from step 10 of 10 leaves none.
    r.Run.Steps = 10;
    c.Change(r);
    EXPECT_EQ(CheckSweep(r, TBracketNaming()), c.Reason);
  }
}

// Values held by a caller go through the checks --sweep makes of the same
// values given as text, with the same reasons, said in the caller's name.
TEST(AxisBuilder, RefusesWhatSweepRefuses) {
  const TParameter& threshold = Parameter(EParameter::kThreshold);
  const auto refusal = [](const std::string& text) { return std::get<std::string>(ParseSweepAxis(text, RunnerNaming())); };
  {
    TAxisBuilder axis(threshold, "threshold");
    EXPECT_EQ(axis.Add(200, "200"), refusal("threshold=0,200"));
  }
  {
    TAxisBuilder axis(threshold, "threshold");
    EXPECT_EQ(axis.AddRange(0, 200, 100, "'0:200:100'"), refusal("threshold=0:200:100"));
  }
  {
    TAxisBuilder axis(Parameter(EParameter::kSelection), "selection");
    EXPECT_EQ(axis.AddWord("best"), refusal("selection=best"));
  }
  {
    TAxisBuilder axis(threshold, "threshold");
    EXPECT_EQ(std::get<std::string>(axis.Finish()), refusal("threshold="));
  }
  {
    TAxisBuilder axis(Parameter(EParameter::kCellSize), "cell_size");
    // The message uses the name given to the builder, here cell_size with an underscore, and not
    // the option's own spelling.
    EXPECT_EQ(axis.Add(0, "0"), "0 is out of range; cell_size takes a whole number from 1 to 10");
  }
  TAxisBuilder axis(threshold, "threshold");
  // Accepted values are appended in the order of the calls and are not sorted: the range gives 0,
  // 90, 180 and the single 45 follows.
  EXPECT_EQ(axis.AddRange(0, 180, 90, "r"), std::nullopt);
  EXPECT_EQ(axis.Add(45, "45"), std::nullopt);
  EXPECT_EQ(std::get<TSweepAxis>(axis.Finish()).Values(), (std::vector<int>{0, 90, 180, 45}));
}

}  // namespace
}  // namespace torvella::sim
