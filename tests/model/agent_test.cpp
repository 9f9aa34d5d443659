#include <gtest/gtest.h>

#include <cmath>

#include "model/agent.h"
#include "model/numeric.h"

namespace torvella {
namespace {

TEST(Numeric, RoundsHalvesToEven) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-0.5), 0);
  EXPECT_EQ(RoundHalfEven(-1.5), -2);
  EXPECT_EQ(RoundHalfEven(50.5), 50);
  EXPECT_EQ(RoundHalfEven(67.5), 68);
  EXPECT_EQ(RoundHalfEven(0.49999999999999994), 0);
}

TEST(Random, FollowsTheLinearCongruence) {
  TRandom r(TSeedSource::FixedSeed(0));
  r.Randomize();
  EXPECT_EQ(r.Random(100), 0);
  EXPECT_EQ(r.State(), 1u);
  EXPECT_EQ(r.Random(100), 3);
  EXPECT_EQ(r.Random(100), 86);
  EXPECT_EQ(r.Random(360), 72);
  EXPECT_EQ(r.Random(2), 0);
  EXPECT_EQ(r.Random(1000000), 671654);
  EXPECT_EQ(r.State(), 2884733762u);
  EXPECT_EQ(r.Random(1), 0);

  r.Randomize();  // a fixed source gives its seed again
  EXPECT_EQ(r.State(), 0u);

  // From the clock, the two re-seeds of one set-up must not repeat a seed,
  // or the agents would start on the centres' draws.
  TRandom clock(TSeedSource::Clock());
  clock.Randomize();
  const std::uint32_t first = clock.State();
  clock.Randomize();
  EXPECT_NE(clock.State(), first);
}

struct TStepRange {
  int low, high, dx, dy;
};

TEST(HeadingStep, EightDirectionsOverAWholeTurn) {
  const TStepRange table[] = {{0, 29, 1, 0},      {30, 59, 1, 1},    {60, 119, 0, 1},   {120, 149, -1, 1},
                              {150, 209, -1, 0},  {210, 239, -1, -1}, {240, 299, 0, -1}, {300, 329, 1, -1},
                              {330, 360, 1, 0}};
  for (const auto& r : table) {
    for (int h = r.low; h <= r.high; ++h) {
      EXPECT_EQ(HeadingStep(h), (TOffset{r.dx, r.dy})) << h;
      if (h < 180) {
        EXPECT_EQ(HeadingStep(h + 360), HeadingStep(h)) << h + 360;
      }
    }
  }
}

TEST(HeadingStep, NegativeHeadingsTipAtFourExactHalves) {
  for (int h = -180; h < 0; ++h) {
    TOffset expected = HeadingStep(h + 360);
    if (h == -30) expected = {1, -1};
    if (h == -60) expected = {0, -1};
    if (h == -120) expected = {-1, -1};
    if (h == -150) expected = {-1, 0};
    EXPECT_EQ(HeadingStep(h), expected) << h;
  }
}

TEST(HeadingStep, TableAgreesWithTheFormulaOutsideItsRange) {
  for (int h : {-1000, -181, 541, 1000}) {
    const double a = DegreesToRadians(h);
    EXPECT_EQ(HeadingStep(h), (TOffset{RoundHalfEven(std::cos(a)), RoundHalfEven(std::sin(a))})) << h;
  }
}

TEST(OffsetHeading, IsTheRoundedArcTangent) {
  struct TCase {
    TOffset o;
    int heading;
  };
  for (const TCase& c : {TCase{{1, 0}, 0}, TCase{{1, 1}, 45}, TCase{{0, 1}, 90}, TCase{{-1, 1}, 135},
                         TCase{{-1, 0}, 180}, TCase{{-1, -1}, -135}, TCase{{0, -1}, -90}, TCase{{1, -1}, -45}}) {
    EXPECT_EQ(OffsetHeading(c.o), c.heading);
  }
}

// An agent whose last sensing found the given levels at the given offsets.
TAgent Sensed(std::initializer_list<std::pair<TOffset, int>> cells, int heading = 0) {
  TAgent a;
  a.SetHeading(heading);
  a.ClearSensing();
  for (const auto& [o, c] : cells) a.AddSensed(o, c);
  return a;
}

// A generator whose next draws for the given ranges give the wanted
// values: searched from a seed, so the test still goes through the draws.
TRandom GeneratorGiving(std::initializer_list<std::pair<int, int>> draws) {
  for (std::uint32_t seed = 0;; ++seed) {
    TRandom r(TSeedSource::FixedSeed(seed));
    r.Randomize();
    bool ok = true;
    for (const auto& [n, want] : draws) {
      if (r.Random(n) != want) {
        ok = false;
        break;
      }
    }
    if (ok) {
      TRandom g(TSeedSource::FixedSeed(seed));
      g.Randomize();
      return g;
    }
  }
}

// The agent keeps its fields in narrow types to fit one cache line; each
// must still hold the widest value a world gives it: the far corner of the
// largest drawing at cell size 1 and at 10, the headings' whole range
// (before and after a turn is normalised), both steps and both kinds.
TEST(Agent, HoldsTheWidestValuesAWorldGivesIt) {
  struct TCase {
    int grid, pixel, heading, radius, step, kind;
  };
  const TCase cases[] = {
      {8191, 8191, 360, 2, 1, 1}, {818, 8185, 0, 0, -1, 0}, {0, 0, -180, 2, 0, 1}, {4096, 4096, 540, 2, 1, 0}};
  for (const TCase& c : cases) {
    TAgent a;
    a.SetGridX(c.grid);
    a.SetGridY(c.grid);
    a.SetPixelX(c.pixel);
    a.SetPixelY(c.pixel);
    a.SetHeading(c.heading);
    a.SetRadius(c.radius);
    a.SetStepX(c.step);
    a.SetStepY(-c.step);
    a.SetKind(c.kind);
    EXPECT_EQ(a.GridX(), c.grid);
    EXPECT_EQ(a.GridY(), c.grid);
    EXPECT_EQ(a.PixelX(), c.pixel);
    EXPECT_EQ(a.PixelY(), c.pixel);
    EXPECT_EQ(a.Heading(), c.heading);
    EXPECT_EQ(a.Radius(), c.radius);
    EXPECT_EQ(a.StepX(), c.step);
    EXPECT_EQ(a.StepY(), -c.step);
    EXPECT_EQ(a.Kind(), c.kind);
  }
}

// The sensing record keeps any sectors in any order, not only the run the
// world's sensing writes.
TEST(Agent, SensingRecordKeepsEverySector) {
  TAgent a;
  a.StartSensingAt(5);
  for (int j = 0; j < 8; ++j) a.PutSensed(j, j);
  a.FinishSensing(8, 28);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(a.Sector(j), (5 + j) % 8) << j;
  a.ClearSensing();
  const TOffset order[8] = {kSectorOffsets[7], kSectorOffsets[0], kSectorOffsets[6], kSectorOffsets[3],
                            kSectorOffsets[3], kSectorOffsets[2], kSectorOffsets[5], kSectorOffsets[1]};
  for (const TOffset o : order) a.AddSensed(o, 1);
  ASSERT_EQ(a.OffsetCount(), 8);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(a.Offset(j), order[j]) << j;
}

TEST(ChangeHeading, RouletteWheelOverUnevenShares) {
  // Levels 1, 21, 1: shares about 4.35, 91.30, 4.35.
  struct TCase {
    int r;
    TOffset chosen;
  };
  for (const TCase& c : {TCase{0, {1, -1}}, TCase{4, {1, -1}}, TCase{5, {1, 0}}, TCase{95, {1, 0}},
                         TCase{96, {1, 1}}, TCase{99, {1, 1}}}) {
    TAgent a = Sensed({{{1, -1}, 1}, {{1, 0}, 21}, {{1, 1}, 1}});
    TRandom g = GeneratorGiving({{100, c.r}, {1, 0}, {2, 1}});
    a.ChangeHeading(25, 0, kRouletteWheel, g);
    EXPECT_EQ((TOffset{a.StepX(), a.StepY()}), c.chosen) << "r " << c.r;
    EXPECT_EQ(a.Heading(), NormalizeHeading(OffsetHeading(c.chosen))) << "r " << c.r;
  }
}

TEST(ChangeHeading, RouletteWheelOverEqualShares) {
  struct TCase {
    int cells;
    int r;
    int chosen;
  };
  const TOffset offsets[] = {{1, 1}, {0, 1}, {-1, 1}};
  for (const TCase& c : {TCase{2, 50, 0}, TCase{2, 51, 1}, TCase{3, 33, 0}, TCase{3, 34, 1}, TCase{3, 66, 1},
                         TCase{3, 67, 2}}) {
    TAgent a;
    a.ClearSensing();
    for (int j = 0; j < c.cells; ++j) a.AddSensed(offsets[j], 10);
    TRandom g = GeneratorGiving({{100, c.r}});
    a.ChangeHeading(25, 0, kRouletteWheel, g);
    EXPECT_EQ((TOffset{a.StepX(), a.StepY()}), offsets[c.chosen]) << c.cells << " cells, r " << c.r;
  }
}

TEST(ChangeHeading, HillClimbingTakesTheFirstLargest) {
  TRandom g(TSeedSource::FixedSeed(1));
  TAgent a = Sensed({{{1, -1}, 1}, {{1, 0}, 21}, {{1, 1}, 1}});
  a.ChangeHeading(25, 0, kHillClimbing, g);
  EXPECT_EQ((TOffset{a.StepX(), a.StepY()}), (TOffset{1, 0}));

  TAgent tie = Sensed({{{0, 1}, 40}, {{-1, 1}, 20}, {{-1, 0}, 40}});
  tie.ChangeHeading(25, 0, kHillClimbing, g);
  EXPECT_EQ((TOffset{tie.StepX(), tie.StepY()}), (TOffset{0, 1}));

  // Five base-level cells: a choice, and hill climbing takes the first.
  TAgent flat = Sensed({{{0, -1}, 1}, {{1, -1}, 1}, {{1, 0}, 1}, {{1, 1}, 1}, {{0, 1}, 1}});
  TRandom zero = GeneratorGiving({{1, 0}, {2, 1}});
  flat.ChangeHeading(90, 0, kHillClimbing, zero);
  EXPECT_EQ((TOffset{flat.StepX(), flat.StepY()}), (TOffset{0, -1}));
  EXPECT_EQ(flat.Heading(), 270);  // -90 before the normalisation
}

// Comparing levels instead of shares must choose the same cell: every
// pair of distinct levels must give distinct shares.
TEST(ChangeHeading, HillClimbingOnLevelsEqualsHillClimbingOnShares) {
  TRandom pick(TSeedSource::FixedSeed(77));
  pick.Randomize();
  for (int trial = 0; trial < 20000; ++trial) {
    TAgent a;
    a.ClearSensing();
    const int n = 1 + pick.Random(8);
    const int spread = trial % 2 ? 300 : 5;
    for (int j = 0; j < n; ++j) a.AddSensed(TOffset{1, 0}, 1 + pick.Random(spread));
    int byShare = 0;
    double best = 0.0;
    for (int j = 0; j < n; ++j) {
      if (a.Share(j) > best) {
        best = a.Share(j);
        byShare = j;
      }
    }
    int byLevel = 0;
    for (int j = 1; j < n; ++j) {
      if (a.SensedChemical(j) > a.SensedChemical(byLevel)) byLevel = j;
    }
    ASSERT_EQ(byShare, byLevel);
  }
}

TEST(ChangeHeading, WiggleAndNormalisation) {
  struct TCase {
    TOffset chosen;
    int wiggle, sign, heading;
  };
  // (-1, 0) + 180 = 360 stays; (-1, -1) + 135 = 0; (1, 0) - 180 = 180.
  for (const TCase& c : {TCase{{-1, 0}, 180, 1, 360}, TCase{{-1, -1}, 135, 1, 0}, TCase{{1, 0}, 180, 0, 180}}) {
    TAgent a = Sensed({{c.chosen, 10}});
    TRandom g = GeneratorGiving({{100, 0}, {181, c.wiggle}, {2, c.sign}});
    a.ChangeHeading(25, 180, kRouletteWheel, g);
    EXPECT_EQ(a.Heading(), c.heading);
  }
}

TEST(ChangeHeading, RandomWalkWhenTheSensedTotalIsThreeOrLess) {
  struct TCase {
    int heading, turn, sign;  // sign draw: 0 gives -1, 1 gives +1
    TOffset step;
    int after;
  };
  for (const TCase& c : {TCase{0, 30, 0, {1, -1}, 330}, TCase{360, 30, 0, {1, 0}, 330}, TCase{60, 0, 1, {0, 1}, 60},
                         TCase{30, 0, 0, {1, 1}, 30}, TCase{350, 25, 1, {1, 0}, 15}}) {
    TAgent a = Sensed({{{1, 0}, 1}, {{1, 1}, 1}, {{0, 1}, 1}}, c.heading);
    TRandom g = GeneratorGiving({{31, c.turn}, {2, c.sign}});
    a.ChangeHeading(30, 0, kRouletteWheel, g);
    EXPECT_EQ((TOffset{a.StepX(), a.StepY()}), c.step) << c.heading;
    EXPECT_EQ(a.Heading(), c.after) << c.heading;
  }
}

TEST(ChangeHeading, DrawsExactlyTwoOrThreeNumbers) {
  // Random walk: threshold + 1 and 2; roulette: 100, wiggle + 1, 2; hill:
  // wiggle + 1, 2. The generator must end where a replay ends.
  struct TCase {
    int total;
    int mode;
    std::vector<int> ranges;
  };
  for (const TCase& c : {TCase{3, kRouletteWheel, {26, 2}}, TCase{4, kRouletteWheel, {100, 8, 2}},
                         TCase{4, kHillClimbing, {8, 2}}}) {
    TAgent a = Sensed({{{1, 0}, c.total}});
    TRandom g(TSeedSource::FixedSeed(9));
    TRandom replay(TSeedSource::FixedSeed(9));
    a.ChangeHeading(25, 7, c.mode, g);
    for (int n : c.ranges) replay.Random(n);
    EXPECT_EQ(g.State(), replay.State());
  }
}

}  // namespace
}  // namespace torvella
