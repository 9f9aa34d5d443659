/*
 * Checks which neighbouring cells an agent senses, first as pure angle arithmetic and then on a
 * small world. The window tests compare SenseWindow with a separately written integer rule and
 * with a table of counts. The fixture tests place one agent, let the world sense for it, and read
 * the offsets, total and shares back from that agent.
 */
#include <gtest/gtest.h>

#include "model/world.h"

namespace torvella {
namespace {

// The sector of an angle by the integer rule: reduce modulo 360, then
// 23-67 is the first sector (1, 1), ..., and 338-359 or 0-22 the eighth.
int IntegerRuleSector(int a) {
  // In C++ the remainder of a negative number is not positive, so 360 is added before reducing
  // again: -25 becomes 335, which falls in sector 6.
  a = ((a % 360) + 360) % 360;
  const int lows[] = {23, 68, 114, 158, 204, 248, 294, 338};
  for (int s = 7; s >= 0; --s) {
    if (a >= lows[s]) return s;
  }
  return 7;
}

TEST(Sensing, WindowMatchesTheIntegerRuleForAllHeadingsAndThresholds) {
  for (int t = 0; t <= 180; ++t) {
    for (int h = 0; h <= 360; ++h) {
      const int start = IntegerRuleSector(h - t);
      const int end = IntegerRuleSector(h + t);
      const TSenseWindow w = SenseWindow(h, t);
      ASSERT_EQ(w.Start, start) << "heading " << h << " threshold " << t;
      // Counts sectors from start to end inclusive, across the step from 7 back to 0: heading 0,
      // threshold 25 gives start 6, end 0, count 3. When both ends share a sector the count is 1,
      // even at threshold 180.
      ASSERT_EQ(w.Count, (end - start + 8) % 8 + 1) << "heading " << h << " threshold " << t;
    }
  }
}

TEST(Sensing, CellsSensedPerThresholdOverAllHeadings) {
  struct TRange {
    int low, high;
    std::vector<int> counts;
  };
  // The rows cover 0 to 180 without gaps. Sectors span 44 to 46 whole degrees, so threshold 45
  // gives three counts: heading 68 covers 23 to 113, two sectors, while heading 338 covers 293 to
  // 23, four sectors.
  const TRange table[] = {{0, 0, {1}},          {1, 22, {1, 2}},      {23, 44, {2, 3}},     {45, 45, {2, 3, 4}},
                          {46, 67, {3, 4}},      {68, 89, {4, 5}},     {90, 90, {4, 5, 6}},  {91, 112, {5, 6}},
                          {113, 134, {6, 7}},    {135, 135, {6, 7, 8}}, {136, 157, {7, 8}},  {158, 179, {1, 8}},
                          {180, 180, {1}}};
  for (const auto& r : table) {
    for (int t = r.low; t <= r.high; ++t) {
      std::vector<bool> seen(9, false);
      for (int h = 0; h <= 360; ++h) seen[static_cast<std::size_t>(SenseWindow(h, t).Count)] = true;
      std::vector<int> counts;
      for (int c = 1; c <= 8; ++c) {
        if (seen[static_cast<std::size_t>(c)]) counts.push_back(c);
      }
      EXPECT_EQ(counts, r.counts) << "threshold " << t;
    }
  }
}

// A 5 x 5 world without agents of its own; one agent is placed by hand.
class SenseFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    TSetup s;
    s.CellSize = 10;
    s.Width = s.Height = 50;
    s.AgentCount = 1;
    s.TenCentres = false;
    world.InitWorld(s);
  }
  std::vector<TOffset> Sense(int heading, int threshold, int x = 2, int y = 2) {
    TAgent& a = world.Agents[0];
    a.SetGridX(x);
    a.SetGridY(y);
    a.SetHeading(heading);
    // Position and heading must be set first; the results stay on the agent, where the tests read
    // them after this call.
    world.SenseNeighbours(0, threshold);
    return a.Offsets();
  }
  TWorld world{TSeedSource::FixedSeed(5)};
};

TEST_F(SenseFixture, SensedCellsInOrder) {
  struct TCase {
    int heading, threshold;
    std::vector<TOffset> cells;
  };
  // Cells are listed from heading minus threshold upwards, and the order is compared too. Headings
  // 22 and 23 sit on either side of a sector boundary.
  const TCase cases[] = {
      {0, 25, {{1, -1}, {1, 0}, {1, 1}}},
      {90, 25, {{1, 1}, {0, 1}, {-1, 1}}},
      {0, 0, {{1, 0}}},
      {22, 0, {{1, 0}}},
      {23, 0, {{1, 1}}},
      {0, 180, {{-1, 0}}},
      {100, 180, {{0, -1}}},
      {0, 157, {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}}},
      {0, 158, {{-1, 0}}},
      {0, 90, {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}}},
      {360, 25, {{1, -1}, {1, 0}, {1, 1}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sense(c.heading, c.threshold), c.cells) << "heading " << c.heading << " threshold " << c.threshold;
  }
}

TEST_F(SenseFixture, NormalizeAngleIsOnePass) {
  struct TCase {
    double in, out;
  };
  // One turn is enough for headings 0 to 360 and thresholds up to 180: the extremes are 0 - 180 -
  // 22.5 = -202.5 and 360 + 180 - 22.5 = 517.5. Both 0 and 360 stay as they are.
  for (const TCase& c : {TCase{-47.5, 312.5}, TCase{-202.5, 157.5}, TCase{517.5, 157.5}, TCase{0, 0},
                         TCase{360, 360}, TCase{360.5, 0.5}}) {
    double a = c.in;
    TWorld::NormalizeAngle(a);
    EXPECT_EQ(a, c.out) << c.in;
  }
}

TEST_F(SenseFixture, TotalsAndSharesOfTheSensedCells) {
  world.Cells[3][1].SetChemical(1);
  world.Cells[3][2].SetChemical(21);
  world.Cells[3][3].SetChemical(1);
  Sense(0, 25);
  const TAgent& a = world.Agents[0];
  EXPECT_EQ(a.SensedTotal(), 23);
  const long double total = 23;
  // Exact equality needs the same long double arithmetic, rounded to double once at the end.
  EXPECT_EQ(a.Share(0), static_cast<double>(1 / total * 100));
  EXPECT_EQ(a.Share(1), static_cast<double>(21 / total * 100));
  EXPECT_NEAR(a.Share(0), 4.35, 0.01);
  EXPECT_NEAR(a.Share(1), 91.30, 0.01);
  EXPECT_EQ(a.Shares().size(), 3u);
}

TEST_F(SenseFixture, SensingWrapsAroundTheTorus) {
  world.Cells[4][0].SetChemical(50);  // left of column 0 is column 4
  world.Cells[0][4].SetChemical(70);  // above row 0 is row 4
  world.Cells[4][4].SetChemical(90);  // the opposite corner
  // With threshold 0 a single cell is sensed, so the total is that cell's level and the distinct
  // values tell which cell was read.
  Sense(225, 0, 0, 0);                // only (-1, -1)
  EXPECT_EQ(world.Agents[0].SensedTotal(), 90);
  Sense(180, 0, 0, 0);  // only (-1, 0)
  EXPECT_EQ(world.Agents[0].SensedTotal(), 50);
  Sense(270, 0, 0, 0);  // only (0, -1)
  EXPECT_EQ(world.Agents[0].SensedTotal(), 70);
  Sense(0, 0, 3, 0);  // (1, 0) from column 3 stays on the grid
  EXPECT_EQ(world.Agents[0].SensedTotal(), 50);
  Sense(45, 0, 3, 3);  // (1, 1) to (4, 4)
  EXPECT_EQ(world.Agents[0].SensedTotal(), 90);
}

TEST_F(SenseFixture, WrapCellMovesByOnePeriod) {
  struct TCase {
    int x, y, wx, wy;
  };
  // Each axis wraps by itself, as (5, -1) to (0, 4) shows, and a cell already on the grid stays
  // put.
  for (const TCase& c : {TCase{-1, 2, 4, 2}, TCase{5, 2, 0, 2}, TCase{2, -1, 2, 4}, TCase{2, 5, 2, 0},
                         TCase{5, -1, 0, 4}, TCase{0, 4, 0, 4}}) {
    int x = c.x, y = c.y;
    world.WrapCell(x, y);
    EXPECT_EQ(x, c.wx);
    EXPECT_EQ(y, c.wy);
  }
}

}  // namespace
}  // namespace torvella
