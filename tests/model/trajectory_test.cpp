/*
 * Pins whole runs to known figures, so that a change in the model's behaviour shows even where no
 * smaller test looks. RunWorld plays a setup from a fixed seed and returns the marked count of
 * each step with a digest of the results. Two tests compare these with stored numbers, and the
 * last compares a drawn run with an undrawn one.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "model/raster_presentation.h"
#include "model/world.h"

namespace torvella {
namespace {

// FNV-1a over a run's observable results: the marked series, every agent's
// final fields and the final chemical field.
struct TDigest {
  // The stored digests depend on this start value and on the multiplier below.
  std::uint64_t h = 1469598103934665603ull;
  void Add(std::int64_t v) {
    for (int i = 0; i < 8; ++i) {
      // Bytes go in lowest first by shifting, so the host's byte order does not matter; -1 goes in
      // as eight 0xFF bytes.
      h ^= static_cast<std::uint64_t>(v >> (8 * i)) & 0xFFu;
      h *= 1099511628211ull;
    }
  }
};

struct TRun {
  std::vector<int> marked;
  std::uint64_t digest = 0;
};

TRun RunWorld(std::uint32_t seed, const TSetup& setup, const TStepControls& controls, int steps,
         TPresentation* presentation = nullptr) {
  TWorld w(TSeedSource::FixedSeed(seed));
  // Set before InitWorld, which already draws. Null runs the world without drawing.
  w.SetPresentation(presentation);
  w.InitWorld(setup);
  TRun run;
  TDigest d;
  for (int s = 0; s < steps; ++s) {
    run.marked.push_back(w.DoStep(controls));
    d.Add(run.marked.back());
  }
  for (const TAgent& a : w.Agents) {
    // The order of fields and agents is part of the digest, so reordering them alters it.
    for (int v : {a.GridX(), a.GridY(), a.Kind(), a.Heading(), a.StepX(), a.StepY(), a.SensedTotal()}) d.Add(v);
  }
  for (int c : w.CellStore.Chemical) d.Add(c);
  run.digest = d.h;
  return run;
}

// Any change to a draw, its order, a rounding or the precision of a share
// changes these figures at once.
TEST(Trajectory, DefaultWorldIsPinned) {
  const TRun run = RunWorld(7, TSetup{}, TStepControls{}, 300);
  // The digest only tells that a run differs; the first 30 counts show at which step.
  const std::vector<int> head(run.marked.begin(), run.marked.begin() + 30);
  // A deposit is counted for 20 steps after the one that made it. The first step's trail therefore
  // drops out at index 21, where growth stops at 1557.
  EXPECT_EQ(head, (std::vector<int>{0, 100, 197, 296, 392, 488, 580, 667, 750, 834, 912, 986, 1059, 1129, 1194,
                                    1255, 1315, 1377, 1438, 1499, 1557, 1557, 1549, 1536, 1529, 1522, 1513, 1506,
                                    1502, 1502}));
  EXPECT_EQ(run.marked.back(), 1680);
  EXPECT_EQ(run.digest, 9778183804059159954ull);
}

TEST(Trajectory, OtherRulesArePinned) {
  struct TCase {
    const char* name;
    std::uint32_t seed;
    TSetup setup;
    TStepControls controls;
    int steps, lastMarked;
    std::uint64_t digest;
  };
  const TCase cases[] = {
      {"hill climbing with wiggle, one centre", 4000000000u, {3, 400, false, 404, 404}, {60, 20, kHillClimbing}, 250,
       1814, 3643663545100823252ull},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TRun run = RunWorld(c.seed, c.setup, c.controls, c.steps);
    EXPECT_EQ(run.marked.back(), c.lastMarked);
    EXPECT_EQ(run.digest, c.digest);
  }
}

TEST(Trajectory, DrawingDoesNotChangeTheRun) {
  TSetup setup;
  setup.CellSize = 2;
  setup.AgentCount = 300;
  TStepControls controls;
  controls.AngleThreshold = 100;
  controls.Wiggle = 45;
  // The picture takes its size from the same setup that the world is built from.
  TRasterPresentation picture(setup.Width, setup.Height);
  const TRun drawn = RunWorld(123, setup, controls, 200, &picture);
  const TRun plain = RunWorld(123, setup, controls, 200);
  EXPECT_EQ(drawn.marked, plain.marked);
  EXPECT_EQ(drawn.digest, plain.digest);
}

}  // namespace
}  // namespace torvella
