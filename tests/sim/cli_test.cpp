// The command lines over the engine: a world written as runner arguments
// reads back as the same world, whichever face wrote it, and what the
// runner's options take reaches as far as the engine does.
#include "cli/world_arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "sim/options.h"

namespace torvella::sim {
namespace {

// A run whose every value differs from its default, so that an option
// left out (or written with another's value) reads back as a difference.
lab::TRunParams UnusualRun() {
  lab::TRunParams run;
  run.Seed = 4000000000u;
  run.Steps = 77;
  run.Setup.AgentCount = -3;
  run.Setup.CellSize = 2;
  run.Setup.TenCentres = false;
  run.Setup.Width = 123;
  run.Setup.Height = 321;
  run.Controls.AngleThreshold = 180;
  run.Controls.Wiggle = 7;
  run.Controls.SelectionMode = kHillClimbing;
  run.AverageFrom = 5;
  run.StopWhenFrozen = 9;
  return run;
}

TEST(RunnerArguments, ReadBackByTheRunnerAsTheSameRun) {
  const lab::TRunParams run = UnusualRun();
  const auto parsed = ParseRunOptions(cli::RunnerArguments(run));
  ASSERT_TRUE(std::holds_alternative<TRunOptions>(parsed)) << std::get<TUsageError>(parsed).Message;
  const lab::TRunRequest& o = std::get<TRunOptions>(parsed).Run();
  EXPECT_EQ(o.Seed, run.Seed);
  EXPECT_EQ(o.Steps, run.Steps);
  EXPECT_EQ(o.AverageFrom, run.AverageFrom);
  EXPECT_EQ(o.StopWhenFrozen, run.StopWhenFrozen);
  for (const TParameter* p : WorldColumns())
    EXPECT_EQ(ParameterValue(*p, o.Setup, o.Controls), ParameterValue(*p, run.Setup, run.Controls)) << p->Option;
}

// The window's part is the world alone: the window's panel gives the
// drawing its size and the window has no steps to take.
TEST(RunnerArguments, TheWorldPartLeavesOutTheRunsOwnOptions) {
  const auto world = cli::RunnerArguments(UnusualRun(), cli::EWorldPart::kWorld);
  const auto run = cli::RunnerArguments(UnusualRun());
  for (const char* own : {"--steps", "--width", "--height", "--average-from", "--stop-when-frozen"}) {
    EXPECT_EQ(std::count(world.begin(), world.end(), own), 0) << own;
    EXPECT_EQ(std::count(run.begin(), run.end(), own), 1) << own;
  }
  // The rest is the run's, word for word and in its order.
  std::vector<std::string> shared;
  for (std::size_t i = 0; i < run.size(); i += 2)
    if (std::find(world.begin(), world.end(), run[i]) != world.end()) shared.insert(shared.end(), {run[i], run[i + 1]});
  EXPECT_EQ(shared, world);
}

// A sweep may hold up to kMaxRuns runs, and any of them may be kept.
TEST(KeepRuns, TakesEveryRunASweepCanHave) {
  const std::string last = std::to_string(lab::TSweepPlan::kMaxRuns - 1);
  const auto parse = [](const std::string& list) {
    return ParseRunOptions({"--seed", "1", "--runs", std::to_string(lab::TSweepPlan::kMaxRuns), "--keep-runs", list,
                            "--keep-dir", "kept"});
  };
  const auto taken = parse("0,15000000," + last + ":" + last + ":1");
  ASSERT_TRUE(std::holds_alternative<TRunOptions>(taken)) << std::get<TUsageError>(taken).Message;
  const lab::TSweepRequest* sweep = std::get<TRunOptions>(taken).Sweep();
  ASSERT_NE(sweep, nullptr);
  EXPECT_EQ(sweep->KeepRuns, (std::vector<long long>{0, 15000000, lab::TSweepPlan::kMaxRuns - 1}));
  const auto refused = parse(std::to_string(lab::TSweepPlan::kMaxRuns));
  ASSERT_TRUE(std::holds_alternative<TUsageError>(refused));
  EXPECT_EQ(std::get<TUsageError>(refused).Message,
            "--keep-runs: '100000000' is not accepted; it takes a comma list of run numbers from 0 to 99999999 and "
            "FROM:TO:STEP ranges");
}

}  // namespace
}  // namespace torvella::sim
