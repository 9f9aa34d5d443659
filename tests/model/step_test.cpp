#include <gtest/gtest.h>

#include "model/raster_presentation.h"
#include "model/world.h"
#include "recorder.h"

namespace torvella {
namespace {

using test::TRecorder;

// A small world of 5 x 5 cells whose agents are placed by hand.
class StepFixture : public ::testing::Test {
 protected:
  void Build(int agents) {
    TSetup s;
    s.CellSize = 10;
    s.Width = s.Height = 50;
    s.AgentCount = agents;
    s.TenCentres = false;
    world.InitWorld(s);
  }
  void Place(int i, int x, int y, int heading, int kind = 0) {
    TAgent& a = world.Agents[static_cast<std::size_t>(i)];
    a.SetGridX(x);
    a.SetGridY(y);
    a.SetPixelX(x * 10 + 5);
    a.SetPixelY(y * 10 + 5);
    a.SetHeading(heading);
    a.SetKind(kind);
  }
  int Chem(int x, int y) { return world.Cells[x][y].Chemical(); }

  TWorld world{TSeedSource::FixedSeed(11)};
};

TEST_F(StepFixture, FirstStepCountsNothingAndEachAgentLeavesTwentyOne) {
  Build(3);
  Place(0, 1, 1, 0);
  Place(1, 3, 3, 0);
  Place(2, 3, 3, 90);
  EXPECT_EQ(world.DoStep({}), 0);
  EXPECT_EQ(world.StepCount, 1);
  EXPECT_EQ(Chem(1, 1), 21);
  EXPECT_EQ(Chem(3, 3), 41);  // two departures add 40
  EXPECT_EQ(world.LastMarked, 0.0);

  // The next pass lowers both and counts each once.
  world.Agents.clear();
  EXPECT_EQ(world.DoStep({}), 2);
  EXPECT_EQ(Chem(1, 1), 20);
  EXPECT_EQ(Chem(3, 3), 40);
  EXPECT_EQ(world.LastMarked, 2.0);
}

TEST_F(StepFixture, ADepositFadesOverTwentySteps) {
  Build(1);
  Place(0, 2, 2, 0);
  world.DoStep({});
  world.Agents.clear();
  for (int s = 0; s < 20; ++s) EXPECT_EQ(world.DoStep({}), 1) << s;
  EXPECT_EQ(Chem(2, 2), 1);
  EXPECT_EQ(world.DoStep({}), 0);
}

TEST_F(StepFixture, ThirteenDeparturesExceedTheCapUntilTheRedraw) {
  Build(14);
  for (int i = 0; i < 13; ++i) Place(i, 2, 2, 0);
  // The last agent stands right of (1, 2) facing left, sensing only (2, 2)
  // after the thirteen have left it.
  Place(13, 3, 2, 180);
  TStepControls c;
  c.AngleThreshold = 0;
  world.DoStep(c);
  EXPECT_EQ(world.Agents[13].SensedTotal(), 261);
  EXPECT_EQ(Chem(2, 2), 261);

  world.Agents.clear();
  world.DoStep({});
  EXPECT_EQ(Chem(2, 2), 255);  // 260, capped where the cell is redrawn
}

TEST_F(StepFixture, CapAppliesWithAndWithoutDrawing) {
  for (bool drawing : {false, true}) {
    TWorld w(TSeedSource::FixedSeed(1));
    TRasterPresentation picture(50, 50);
    if (drawing) w.SetPresentation(&picture);
    TSetup s;
    s.CellSize = 10;
    s.Width = s.Height = 50;
    s.AgentCount = 0;
    w.InitWorld(s);
    w.Cells[1][1].SetChemical(300);
    w.Cells[2][2].SetChemical(256);
    w.Cells[3][3].SetChemical(255);
    w.DoStep({});
    EXPECT_EQ(w.Cells[1][1].Chemical(), 255) << drawing;
    EXPECT_EQ(w.Cells[2][2].Chemical(), 255) << drawing;
    EXPECT_EQ(w.Cells[3][3].Chemical(), 254) << drawing;
  }
}

TEST_F(StepFixture, AgentsWrapAtTheEdges) {
  Build(3);
  // Threshold 0 and a sensed total of 1 make a random walk with turn 0, so
  // each agent steps straight along its heading.
  Place(0, 4, 2, 0);
  Place(1, 2, 0, 270);
  Place(2, 4, 0, 315);
  TStepControls c;
  c.AngleThreshold = 0;
  world.DoStep(c);
  EXPECT_EQ(world.Agents[0].GridX(), 0);
  EXPECT_EQ(world.Agents[0].GridY(), 2);
  EXPECT_EQ(world.Agents[1].GridX(), 2);
  EXPECT_EQ(world.Agents[1].GridY(), 4);
  EXPECT_EQ(world.Agents[2].GridX(), 0);
  EXPECT_EQ(world.Agents[2].GridY(), 4);
  EXPECT_EQ(world.Agents[2].PixelX(), 5);
  EXPECT_EQ(world.Agents[2].PixelY(), 45);
}

TEST_F(StepFixture, LaterAgentsSenseEarlierDepositsAndStateKeepsTheLastKind) {
  Build(2);
  // Agent 0 leaves (2, 2) for (3, 2); agent 1 at (1, 2) facing right with
  // threshold 0 senses only (2, 2), which now holds 21, and steps into it.
  Place(0, 2, 2, 0, 1);
  Place(1, 1, 2, 0, 0);
  TStepControls c;
  c.AngleThreshold = 0;
  c.SelectionMode = kHillClimbing;
  world.DoStep(c);
  EXPECT_EQ(world.Agents[1].SensedTotal(), 21);
  EXPECT_EQ(world.Agents[1].GridX(), 2);
  EXPECT_EQ(world.Cells[2][2].State(), 0);
  EXPECT_EQ(world.Cells[3][2].State(), 1);

  // Both kinds entering one cell: the later agent in the list wins.
  Place(0, 1, 1, 0, 1);
  Place(1, 3, 1, 180, 0);
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y) world.Cells[x][y].SetChemical(1);
  world.DoStep(c);
  EXPECT_EQ(world.Agents[0].GridX(), 2);
  EXPECT_EQ(world.Agents[1].GridX(), 2);
  EXPECT_EQ(world.Cells[2][1].State(), 0);
}

TEST_F(StepFixture, CallsThePresentationInOrder) {
  TRecorder rec;
  world.SetPresentation(&rec);
  Build(2);
  Place(0, 0, 0, 0);
  Place(1, 4, 4, 0);
  world.Cells[2][1].SetChemical(5);
  world.Cells[1][2].SetChemical(7);
  rec.Calls.clear();
  world.DoStep({});
  const std::vector<std::string> expected = {"Wipe",          "DrawCell 7",     "DrawCell 11",   "PlotMarked 0 2 0",
                                             "DrawAgent 0,0", "DrawAgent 4,4", "ShowStepCount 1"};
  EXPECT_EQ(rec.Calls, expected);
  EXPECT_EQ(world.Cells[2][1].Shade(), 251);
  rec.Calls.clear();
  world.DoStep({});
  EXPECT_EQ(rec.Calls[rec.Calls.size() - 1], "ShowStepCount 2");
}

TEST_F(StepFixture, ControlsAreReadOncePerStep) {
  // Every agent of a step uses the same controls: with hill climbing over
  // base-level cells and threshold 90 each agent takes its start sector.
  // Along row 0 no agent's window holds an earlier agent's deposit.
  Build(4);
  for (int i = 0; i < 4; ++i) Place(i, i, 0, 0);
  TStepControls c;
  c.AngleThreshold = 90;
  c.SelectionMode = kHillClimbing;
  world.DoStep(c);
  for (const TAgent& a : world.Agents) {
    EXPECT_EQ(a.StepX(), 0);
    EXPECT_EQ(a.StepY(), -1);
    EXPECT_EQ(a.OffsetCount(), 5);
  }
}

TEST_F(StepFixture, MousePaintingMapsPointerToCell) {
  TRecorder rec;
  world.SetPresentation(&rec);
  TSetup s;
  s.CellSize = 4;
  s.AgentCount = 0;
  s.TenCentres = false;
  world.InitWorld(s);
  struct TCase {
    int x, column;
  };
  for (const TCase& c : {TCase{0, 0}, TCase{2, 0}, TCase{3, 1}, TCase{5, 1}, TCase{6, 2}, TCase{10, 2},
                         TCase{11, 3}, TCase{13, 3}, TCase{-1, 0}, TCase{-2, 0}, TCase{399, 100}}) {
    ASSERT_TRUE(world.CellUnderPointer(c.x, c.x).has_value()) << c.x;
    EXPECT_EQ(world.CellUnderPointer(c.x, c.x)->first, c.column) << c.x;
    EXPECT_EQ(world.CellUnderPointer(c.x, 0)->second, 0);
  }
  EXPECT_FALSE(world.CellUnderPointer(-3, 0).has_value());
  EXPECT_FALSE(world.CellUnderPointer(0, -3).has_value());
  EXPECT_FALSE(world.CellUnderPointer(404, 0).has_value());

  // Left paints 255 without drawing; right paints 1 and draws; left wins.
  rec.Calls.clear();
  world.PaintCell(6, 6);
  EXPECT_EQ(world.Cells[2][2].Chemical(), 1);  // no button held
  world.LeftDown = true;
  world.PaintCell(6, 6);
  EXPECT_EQ(world.Cells[2][2].Chemical(), 255);
  world.RightDown = true;
  world.PaintCell(10, 6);
  EXPECT_EQ(world.Cells[2][2].Chemical(), 255);
  EXPECT_TRUE(rec.Calls.empty());
  world.LeftDown = false;
  world.PaintCell(6, 6);
  EXPECT_EQ(world.Cells[2][2].Chemical(), 1);
  EXPECT_EQ(rec.Calls, std::vector<std::string>{"DrawCell " + std::to_string(2 * 101 + 2)});
}

TEST(MousePainting, OffGridPositionsAtCellSizesEightAndTen) {
  struct TCase {
    int cellSize, lastInside, firstOff;
  };
  for (const TCase& c : {TCase{8, 395, 396}, TCase{10, 394, 395}}) {
    TWorld w(TSeedSource::FixedSeed(1));
    TSetup s;
    s.CellSize = c.cellSize;
    s.AgentCount = 0;
    w.InitWorld(s);
    w.LeftDown = true;
    ASSERT_TRUE(w.CellUnderPointer(c.lastInside, 0).has_value());
    EXPECT_EQ(w.CellUnderPointer(c.lastInside, 0)->first, w.Cols - 1);
    for (int x = c.firstOff; x <= 399; ++x) {
      EXPECT_FALSE(w.CellUnderPointer(x, 0).has_value()) << x;
      EXPECT_FALSE(w.CellUnderPointer(0, x).has_value()) << x;
      w.PaintCell(x, x);  // must touch nothing
    }
    int painted = 0;
    for (int v : w.CellStore.Chemical) painted += v != 1;
    EXPECT_EQ(painted, 0);
  }
}

TEST(Step, NothingRunsWithoutAWorld) {
  TWorld w(TSeedSource::FixedSeed(1));
  EXPECT_EQ(w.DoStep({}), 0);
  EXPECT_EQ(w.StepCount, 0);
  w.LeftDown = true;
  w.PaintCell(5, 5);
  EXPECT_FALSE(w.CellUnderPointer(5, 5).has_value());
}

}  // namespace
}  // namespace torvella
