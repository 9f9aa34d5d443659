// Steps per second of the simulation core and of the headless runner.
//
// BM_Step times a fixed stretch of one trajectory per world: each benchmark
// first runs the world for a while so that trails exist, as they do in a
// real run, then times the same steps every time (a world's cost changes as
// its trails grow). "picture" 0 keeps no picture, 1 keeps one and reads it
// once at the end of the stretch (as torvella-sim --png does), 2 reads it
// after every step (a window showing every step). "lazily" 1 asks the world
// to lower its marked cells lazily, as the runner and the window do (worlds
// with many agents lower them at every pass all the same).
//
// BM_Runner times torvella-sim as a whole process, set-up, steps and the
// PNG included, as a user meets it. Its time is the process's processor
// time (user and system), which other load on the machine disturbs far
// less than the wall clock; on an idle machine the two agree to within a
// few per cent. The counter is steps per second of that time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "model/raster_presentation.h"
#include "model/world.h"

extern char** environ;

namespace {

using namespace torvella;

constexpr int kWarmUpSteps = 300;

void BM_Step(benchmark::State& state) {
  const int cellSize = static_cast<int>(state.range(0));
  const int agents = static_cast<int>(state.range(1));
  const int picture = static_cast<int>(state.range(2));
  const int steps = static_cast<int>(state.range(3));
  const bool lazily = state.range(4) != 0;
  TSetup setup;
  setup.CellSize = cellSize;
  setup.AgentCount = agents;
  setup.Width = setup.Height = static_cast<int>(state.range(5));
  TWorld world(TSeedSource::FixedSeed(7));
  std::unique_ptr<TRasterPresentation> layers;
  if (picture > 0) {
    layers = std::make_unique<TRasterPresentation>(setup.Width, setup.Height);
    world.SetPresentation(layers.get());
  }
  world.InitWorld(setup);
  world.DecayLazily(lazily);
  const TStepControls controls;
  for (int i = 0; i < kWarmUpSteps; ++i) world.DoStep(controls);
  if (layers) layers->TakeDirty();
  for (auto _ : state) {
    for (int i = 0; i < steps; ++i) {
      benchmark::DoNotOptimize(world.DoStep(controls));
      if (picture == 2) benchmark::DoNotOptimize(layers->TakeDirty());
    }
    if (picture == 1) benchmark::DoNotOptimize(layers->ComposedPicture().Pixels().data());
  }
  state.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * steps, benchmark::Counter::kIsRate);
  static const char* const kPicture[] = {"", ", picture at the end", ", picture every step"};
  state.SetLabel(std::to_string(world.Cols) + "x" + std::to_string(world.Rows) + " cells, " +
                 std::to_string(agents) + " agents" + kPicture[picture] + (world.LowersLazily() ? ", lazily" : ""));
}

// Each stretch is timed three times; a repetition is one whole stretch.
// side is the drawing's width and height in pixels.
#define TORVELLA_STEP_BENCH_SIDE(cell, agents, picture, steps, side)        \
  BENCHMARK(BM_Step)                                                        \
      ->ArgNames({"cell", "agents", "picture", "steps", "lazily", "side"})  \
      ->ArgsProduct({{cell}, {agents}, {picture}, {steps}, {0, 1}, {side}}) \
      ->Iterations(1)                                                       \
      ->Repetitions(3)                                                      \
      ->ReportAggregatesOnly(true)                                          \
      ->Unit(benchmark::kMillisecond)
#define TORVELLA_STEP_BENCH(cell, agents, picture, steps) TORVELLA_STEP_BENCH_SIDE(cell, agents, picture, steps, 404)

TORVELLA_STEP_BENCH(4, 100, 0, 200000);
TORVELLA_STEP_BENCH(1, 1000, 0, 20000);
TORVELLA_STEP_BENCH(1, 100000, 0, 300);
TORVELLA_STEP_BENCH(4, 100, 1, 200000);
TORVELLA_STEP_BENCH(1, 1000, 1, 20000);
TORVELLA_STEP_BENCH(1, 100000, 1, 300);
TORVELLA_STEP_BENCH(4, 100, 2, 50000);
TORVELLA_STEP_BENCH(1, 1000, 2, 5000);
TORVELLA_STEP_BENCH(1, 100000, 2, 150);
// A million agents on a million cells (1024 x 1024 at cell size 1).
TORVELLA_STEP_BENCH_SIDE(1, 1000000, 0, 60, 1024);

// One whole torvella-sim process. "output" 0 writes nothing, 1 the PNG, 2
// the series of every step (--csv); either goes to /dev/null.
void BM_Runner(benchmark::State& state) {
  const int cellSize = static_cast<int>(state.range(0));
  const int agents = static_cast<int>(state.range(1));
  const int output = static_cast<int>(state.range(2));
  const long long steps = state.range(3);
  const std::string side = std::to_string(state.range(4));
  std::vector<std::string> args = {TORVELLA_SIM_PATH, "--seed", "7", "--cell-size", std::to_string(cellSize),
                                   "--agents", std::to_string(agents), "--steps", std::to_string(steps),
                                   "--width", side, "--height", side};
  static const char* const kOption[] = {"", "--png", "--csv"};
  if (output > 0) args.insert(args.end(), {kOption[output], "/dev/null"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    rusage usage{};
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0 ||
        wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("torvella-sim did not run to its end");
      break;
    }
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    state.SetIterationTime(seconds(usage.ru_utime) + seconds(usage.ru_stime));
  }
  posix_spawn_file_actions_destroy(&quiet);
  state.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(steps),
                         benchmark::Counter::kIsRate);
  state.SetLabel("torvella-sim --cell-size " + std::to_string(cellSize) + " --agents " + std::to_string(agents) +
                 " --steps " + std::to_string(steps) + " --width " + side + " --height " + side +
                 (output > 0 ? std::string(" ") + kOption[output] : ""));
}

#define TORVELLA_RUNNER_BENCH_SIDE(cell, agents, output, steps, side) \
  BENCHMARK(BM_Runner)                                                \
      ->ArgNames({"cell", "agents", "output", "steps", "side"})       \
      ->Args({cell, agents, output, steps, side})                     \
      ->Iterations(1)                                                 \
      ->Repetitions(5)                                                \
      ->ReportAggregatesOnly(true)                                    \
      ->UseManualTime()                                               \
      ->Unit(benchmark::kMillisecond)
#define TORVELLA_RUNNER_BENCH(cell, agents, output, steps) TORVELLA_RUNNER_BENCH_SIDE(cell, agents, output, steps, 404)

TORVELLA_RUNNER_BENCH(4, 100, 0, 400000);
TORVELLA_RUNNER_BENCH(4, 100, 1, 400000);
TORVELLA_RUNNER_BENCH(1, 1000, 0, 40000);
TORVELLA_RUNNER_BENCH(1, 1000, 1, 40000);
TORVELLA_RUNNER_BENCH(1, 100000, 0, 600);
TORVELLA_RUNNER_BENCH(1, 100000, 1, 600);
// The series of every step against no output, at the same lengths.
TORVELLA_RUNNER_BENCH(4, 100, 0, 50000);
TORVELLA_RUNNER_BENCH(4, 100, 2, 50000);
TORVELLA_RUNNER_BENCH(1, 1000, 0, 5000);
TORVELLA_RUNNER_BENCH(1, 1000, 2, 5000);
TORVELLA_RUNNER_BENCH(1, 100000, 0, 100);
TORVELLA_RUNNER_BENCH(1, 100000, 2, 100);
TORVELLA_RUNNER_BENCH_SIDE(1, 1000000, 0, 60, 1024);
TORVELLA_RUNNER_BENCH_SIDE(1, 1000000, 2, 60, 1024);

}  // namespace

BENCHMARK_MAIN();
