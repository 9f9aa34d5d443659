// Steps per second of the simulation core, with and without drawing on the
// raster layers. Each benchmark first runs the world for a while so that
// trails exist, as they do in a real run, then times a fixed number of
// steps: a world's cost changes as its trails grow, so every run of the
// benchmark must time the same stretch of the same trajectory.
#include <benchmark/benchmark.h>

#include <memory>

#include "model/raster_presentation.h"
#include "model/world.h"

namespace {

using namespace torvella;

constexpr int kWarmUpSteps = 300;

void BM_Step(benchmark::State& state) {
  const int cellSize = static_cast<int>(state.range(0));
  const int agents = static_cast<int>(state.range(1));
  const bool drawing = state.range(2) != 0;
  TSetup setup;
  setup.CellSize = cellSize;
  setup.AgentCount = agents;
  TWorld world(TSeedSource::FixedSeed(7));
  std::unique_ptr<TRasterPresentation> picture;
  if (drawing) {
    picture = std::make_unique<TRasterPresentation>(setup.Width, setup.Height);
    world.SetPresentation(picture.get());
  }
  world.InitWorld(setup);
  const TStepControls controls;
  for (int i = 0; i < kWarmUpSteps; ++i) world.DoStep(controls);
  for (auto _ : state) {
    benchmark::DoNotOptimize(world.DoStep(controls));
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(world.Cols) + "x" + std::to_string(world.Rows) + " cells, " +
                 std::to_string(agents) + " agents" + (drawing ? ", drawing" : ""));
}

#define TORVELLA_STEP_BENCH(cell, agents, draw, steps) \
  BENCHMARK(BM_Step)                                   \
      ->ArgNames({"cell", "agents", "draw"})           \
      ->Args({cell, agents, draw})                     \
      ->Iterations(steps)                              \
      ->Unit(benchmark::kMicrosecond)

TORVELLA_STEP_BENCH(4, 100, 0, 200000);
TORVELLA_STEP_BENCH(1, 1000, 0, 20000);
TORVELLA_STEP_BENCH(1, 100000, 0, 300);
TORVELLA_STEP_BENCH(4, 100, 1, 50000);
TORVELLA_STEP_BENCH(1, 1000, 1, 5000);
TORVELLA_STEP_BENCH(1, 100000, 1, 150);

}  // namespace

BENCHMARK_MAIN();
