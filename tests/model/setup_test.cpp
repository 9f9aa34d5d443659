/*
 * Checks what InitWorld builds from a setup: grid figures, cell fields, centre marks, agents,
 * presentation calls and the setups it refuses. Each world test runs a TWorld on a fixed seed, so
 * its draws can be repeated. Where random values matter, a second TRandom with the same seed has
 * to make the same calls in the same order as the world. The Cell test works on a bare TCellStore
 * instead.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "model/world.h"
#include "recorder.h"

namespace torvella {
namespace {

using test::TRecorder;

// Width and Height keep their TSetup defaults, which the expected figures below take as 404 each.
TSetup MakeSetup(int cellSize, int agents = 0, bool tenCentres = false) {
  TSetup s;
  s.CellSize = cellSize;
  s.AgentCount = agents;
  s.TenCentres = tenCentres;
  return s;
}

struct TParams {
  int cellSize, halfCell, cols, centre;
};

TEST(Setup, ParametersAndSingleCentreForEveryCellSize) {
  // Halves go to the even neighbour. Cell size 3 has half 1.5, stored as 2, and size 5 has half
  // 2.5, also 2. 404 / 8 = 50.5 gives 50 columns, while 135 / 2 = 67.5 puts the centre at 68.
  const TParams table[] = {{1, 0, 404, 202}, {2, 1, 202, 101}, {3, 2, 135, 68}, {4, 2, 101, 50}, {5, 2, 81, 40},
                           {6, 3, 67, 34},   {7, 4, 58, 29},   {8, 4, 50, 25},  {9, 4, 45, 22},  {10, 5, 40, 20}};
  for (const auto& p : table) {
    SCOPED_TRACE(p.cellSize);
    TWorld w(TSeedSource::FixedSeed(1));
    w.InitWorld(MakeSetup(p.cellSize));
    EXPECT_EQ(w.CellSize, p.cellSize);
    EXPECT_EQ(w.HalfCell, p.halfCell);
    EXPECT_EQ(w.Cols, p.cols);
    EXPECT_EQ(w.Rows, p.cols);
    int centres = 0;
    for (int r = 0; r < w.Rows; ++r) {
      for (int c = 0; c < w.Cols; ++c) {
        TCell cell = w.Cells[c][r];
        // ASSERT ends the test at the first bad cell; cell size 1 has 404 x 404 = 163216 of them
        // to report otherwise.
        ASSERT_EQ(cell.Chemical(), 1);
        ASSERT_EQ(cell.PositionX(), c * p.cellSize + p.halfCell);
        ASSERT_EQ(cell.PositionY(), r * p.cellSize + p.halfCell);
        ASSERT_EQ(cell.Size(), p.halfCell);
        ASSERT_EQ(cell.FillColor(), 0);
        ASSERT_EQ(cell.State(), 0);
        centres += cell.IsCenter();
      }
    }
    // The count rules out a second mark elsewhere, which looking at the expected centre alone
    // would miss.
    EXPECT_EQ(centres, 1);
    EXPECT_TRUE(w.Cells[p.centre][p.centre].IsCenter());
  }
}

TEST(Setup, NonSquareDrawingRoundsEachSide) {
  TWorld w(TSeedSource::FixedSeed(1));
  TSetup s = MakeSetup(4);
  s.Width = 202;  // 50.5 rounds to 50
  s.Height = 206;  // 51.5 rounds to 52
  w.InitWorld(s);
  EXPECT_EQ(w.Cols, 50);
  EXPECT_EQ(w.Rows, 52);
  // 50 / 2 = 25 and 52 / 2 = 26. The sides differ, so swapped axes would show here.
  EXPECT_TRUE(w.Cells[25][26].IsCenter());
}

// The set-up's draws, replayed on a generator of our own: 20 for the ten
// centres (column, row alternating) after the first re-seed, then four per
// agent (column, row, kind, heading) after the second.
TEST(Setup, RandomDrawsComeInTheirOrder) {
  constexpr std::uint32_t kSeed = 12345;
  TWorld w(TSeedSource::FixedSeed(kSeed));
  // Cell size 4 gives 404 / 4 = 101 columns and rows, hence the Random(101) draws below.
  w.InitWorld(MakeSetup(4, 50, true));

  TRandom r(TSeedSource::FixedSeed(kSeed));
  r.Randomize();
  std::vector<std::pair<int, int>> centres;
  for (int k = 0; k < 10; ++k) {
    // The column is drawn in its own statement because C++ leaves the order of two calls within
    // one argument list open.
    const int c = r.Random(101);
    centres.emplace_back(c, r.Random(101));
  }
  int marked = 0;
  for (int row = 0; row < w.Rows; ++row) {
    for (int col = 0; col < w.Cols; ++col) {
      const bool expected = std::find(centres.begin(), centres.end(), std::make_pair(col, row)) != centres.end();
      EXPECT_EQ(w.Cells[col][row].IsCenter(), expected) << col << "," << row;
      marked += w.Cells[col][row].IsCenter();
    }
  }
  // Ten draws may hit the same cell twice, so fewer than ten marks are valid.
  EXPECT_GE(marked, 1);

  r.Randomize();
  ASSERT_EQ(w.Agents.size(), 50u);
  for (const TAgent& a : w.Agents) {
    // Each expectation takes the next draw, so these four lines must stay in this order.
    EXPECT_EQ(a.GridX(), r.Random(101));
    EXPECT_EQ(a.GridY(), r.Random(101));
    EXPECT_EQ(a.Kind(), r.Random(2));
    EXPECT_EQ(a.Heading(), r.Random(360));
    // An agent starts in the middle of its cell: column 3 gives 3 * 4 + 2 = 14.
    EXPECT_EQ(a.PixelX(), a.GridX() * 4 + 2);
    EXPECT_EQ(a.PixelY(), a.GridY() * 4 + 2);
    EXPECT_EQ(a.Radius(), 2);
    EXPECT_EQ(a.OffsetCount(), 0);
    EXPECT_EQ(a.SensedTotal(), 0);
    EXPECT_EQ(a.StepX(), 0);
    EXPECT_EQ(a.StepY(), 0);
  }
  // Placing agents leaves the cells' state alone; only stepping into a cell records a kind there.
  for (int row = 0; row < w.Rows; ++row)
    for (int col = 0; col < w.Cols; ++col) ASSERT_EQ(w.Cells[col][row].State(), 0);
}

TEST(Setup, SingleCentreModeTakesNoDrawBeforeTheAgents) {
  TWorld w(TSeedSource::FixedSeed(99));
  w.InitWorld(MakeSetup(4, 3, false));
  TRandom r(TSeedSource::FixedSeed(99));
  r.Randomize();
  // Had the single centre used a draw, the world's first agent would be one or more draws ahead of
  // r.
  EXPECT_EQ(w.Agents[0].GridX(), r.Random(101));
}

TEST(Setup, AgentCountOfZeroOrLessGivesNoAgents) {
  for (int n : {0, -5}) {
    TWorld w(TSeedSource::FixedSeed(1));
    w.InitWorld(MakeSetup(4, n));
    EXPECT_TRUE(w.Agents.empty());
    EXPECT_EQ(w.DoStep({}), 0);
    // The step counts even with no agents. Without a world StepCount would stay 0, so this also
    // shows that the world was built.
    EXPECT_EQ(w.StepCount, 1);
  }
}

TEST(Setup, RefusesImpossibleSetupsBeforeBuildingAnything) {
  TRecorder rec;
  TWorld w(TSeedSource::FixedSeed(1));
  w.SetPresentation(&rec);
  TSetup tooMany = MakeSetup(4, kMaxAgents + 1);
  EXPECT_THROW(w.InitWorld(tooMany), TWorldError);
  EXPECT_FALSE(w.HasWorld());
  // The recorder was attached before InitWorld, so a call made ahead of the refusal would be
  // listed.
  EXPECT_TRUE(rec.Calls.empty());
  ASSERT_TRUE(TWorld::CheckSetup(tooMany).has_value());
  EXPECT_NE(TWorld::CheckSetup(tooMany)->find("10000000"), std::string::npos);

  // The limit itself is accepted. CheckSetup is static and builds no world, so this costs no
  // agents.
  EXPECT_FALSE(TWorld::CheckSetup(MakeSetup(4, kMaxAgents)).has_value());
  // Sizes 1 to 10 are built in the first test, so 0 and 11 are the nearest values outside.
  EXPECT_TRUE(TWorld::CheckSetup(MakeSetup(0)).has_value());
  EXPECT_TRUE(TWorld::CheckSetup(MakeSetup(11)).has_value());
  TSetup tiny = MakeSetup(4);
  tiny.Width = 1;  // round(0.25) is no column at all
  EXPECT_TRUE(TWorld::CheckSetup(tiny).has_value());
}

TEST(Setup, CallsThePresentationInOrder) {
  TRecorder rec;
  TWorld w(TSeedSource::FixedSeed(1));
  w.SetPresentation(&rec);
  TSetup s = MakeSetup(10, 2, false);
  s.Width = s.Height = 20;  // 2 x 2 cells
  w.InitWorld(s);
  // DrawCell is recorded with row * columns + column, so [1][1] is 1 * 2 + 1 = 3. The list is
  // written after InitWorld because the agents' random positions are read back from it.
  const std::vector<std::string> expected = {
      "CreateLayers", "DrawCell 0", "DrawCell 1", "DrawCell 2", "DrawCell 3",
      "DrawCell 3",  // the centre [1][1] once more
      "ClearChart",   "DrawAgent " + std::to_string(w.Agents[0].GridX()) + "," + std::to_string(w.Agents[0].GridY()),
      "DrawAgent " + std::to_string(w.Agents[1].GridX()) + "," + std::to_string(w.Agents[1].GridY()),
      "EnablePanel",  "ResetChart 0"};
  EXPECT_EQ(rec.Calls, expected);
  // The shade is 255 less the level, here 255 - 1.
  EXPECT_EQ(w.Cells[0][0].Shade(), 254);  // drawn at level 1

  rec.Calls.clear();
  w.FreeWorld();
  EXPECT_EQ(rec.Calls, std::vector<std::string>{"ReleaseLayers"});
  EXPECT_FALSE(w.HasWorld());
  EXPECT_TRUE(w.Agents.empty());
  EXPECT_EQ(w.StepCount, 0);
  EXPECT_EQ(w.CellSize, 10);  // parameters survive the release
}

TEST(Setup, NewSetupResetsCountersAndFlags) {
  TWorld w(TSeedSource::FixedSeed(3));
  w.InitWorld(MakeSetup(4, 10));
  // One step would not do: the marked count is taken before the agents deposit, so the first step
  // leaves LastMarked at 0.
  for (int i = 0; i < 5; ++i) w.DoStep({});
  w.LeftDown = w.RightDown = true;
  EXPECT_NE(w.LastMarked, 0.0);
  // InitWorld throws while a world exists, so the old one has to be released first.
  w.FreeWorld();
  w.InitWorld(MakeSetup(4, 10));
  EXPECT_EQ(w.StepCount, 0);
  EXPECT_EQ(w.LastMarked, 0.0);
  EXPECT_FALSE(w.LeftDown);
  EXPECT_FALSE(w.RightDown);
  EXPECT_THROW(w.InitWorld(MakeSetup(4)), TWorldError);  // one world at a time
}

TEST(Cell, PropertiesStoreValuesUnchanged) {
  TCellStore store;
  store.Resize(2, 1);
  TCell cell(store, 1);
  cell.Create(6, 2, 2, 0);
  EXPECT_FALSE(cell.IsCenter());
  // Create leaves the level at 0; the 1 found in a built world comes from the set-up.
  EXPECT_EQ(cell.Chemical(), 0);
  EXPECT_EQ(cell.State(), 0);
  // The setters neither clamp nor check, so negative and large values must come back as given.
  cell.SetPositionX(-7);
  cell.SetState(12345);
  cell.SetFillColor(-1);
  EXPECT_EQ(cell.PositionX(), -7);
  EXPECT_EQ(cell.State(), 12345);
  EXPECT_EQ(cell.FillColor(), -1);
  // A TCell is a view of one index in the shared store, so a second view reads what the writes
  // left at index 0.
  EXPECT_EQ(TCell(store, 0).PositionX(), 0);  // the neighbour is untouched
}

}  // namespace
}  // namespace torvella
