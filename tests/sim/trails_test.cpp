#include "lab/trails.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>
#include <string>
#include <tuple>
#include <vector>

#include "model/world.h"
#include "lab/run_meter.h"
#include "lab/series_beside.h"

namespace torvella::sim {
using namespace lab;
namespace {

// A field drawn as text: '#' a cell above the base level (chemical 2),
// '.' a cell at the base level (1). Rows top to bottom.
struct TField {
  int Cols = 0;
  int Rows = 0;
  std::vector<std::int32_t> Chemical;
};

TField Draw(const std::vector<std::string>& picture) {
  TField f;
  f.Rows = static_cast<int>(picture.size());
  f.Cols = f.Rows ? static_cast<int>(picture[0].size()) : 0;
  for (const auto& row : picture)
    for (const char c : row) f.Chemical.push_back(c == '#' ? 2 : 1);
  return f;
}

// A world of the given cell size, drawing size and agents.
void BuildWorld(TWorld& world, int cellSize, int width, int height, int agents) {
  TSetup setup;
  setup.CellSize = cellSize;
  setup.Width = width;
  setup.Height = height;
  setup.AgentCount = agents;
  world.InitWorld(setup);
}

struct TCase {
  std::string Name;
  std::vector<std::string> Picture;
  long long Cells;
  long long Trails;
};

// Test listings show the case by name rather than as raw bytes.
void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

class TrailCount : public ::testing::TestWithParam<TCase> {};

TEST_P(TrailCount, CountsEightConnectedGroupsOnTheTorus) {
  const TField f = Draw(GetParam().Picture);
  const TTrailCount got = CountTrails(f.Chemical, f.Cols, f.Rows, 1);
  EXPECT_EQ(got.Cells, GetParam().Cells);
  EXPECT_EQ(got.Trails, GetParam().Trails);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TrailCount,
    ::testing::Values(
        TCase{"Empty", {".....", ".....", "....."}, 0, 0},
        TCase{"OneCell", {".....", "..#..", "....."}, 1, 1},
        TCase{"Full", {"###", "###"}, 6, 1},
        TCase{"CornersTouchDiagonally", {"#....", ".#...", "..#..", "....."}, 3, 1},
        TCase{"GapOfOneCellSeparates", {"#.#...", "......", "......", "......"}, 2, 2},
        TCase{"StraightRingAcrossTheEdge", {"......", "######", "......", "......"}, 6, 1},
        TCase{"ShortLineAcrossTheLeftRightEdge", {"##...#", "......", "......", "......"}, 3, 1},
        TCase{"ShortLineAcrossTheTopBottomEdge", {"..#...", "......", "......", "..#..."}, 2, 1},
        TCase{"DiagonalAcrossTheCorner", {"#.....", "......", "......", ".....#"}, 2, 1},
        TCase{"DiagonalRingAroundTheTorus", {"#...", ".#..", "..#.", "...#"}, 4, 1},
        TCase{"TwoParallelRings", {"#####", ".....", "#####", ".....", "....."}, 10, 2},
        TCase{"ThreeSeparateBlobs", {"##......", "##......", "....#...", "........", "......##", "........"}, 7,
              3},
        TCase{"UShapeJoinedAtTheBottom", {"#...#", "#...#", "#####", ".....", "....."}, 9, 1},
        TCase{"SingleColumnGrid", {"#", ".", "#", "#"}, 3, 1},
        TCase{"SingleRowGrid", {"#.#.#."}, 3, 3},
        TCase{"OneByOne", {"#"}, 1, 1}),
    [](const auto& info) { return info.param.Name; });

TEST(TrailCountLevels, OnlyCellsAboveTheBaseLevelCount) {
  // 1 is the base level; 0 never occurs in a world but must not count
  // either; 2 and a capped 255 do.
  const std::vector<std::int32_t> chemical = {1, 2, 0, 1,  //
                                              1, 1, 1, 1,  //
                                              1, 1, 1, 255};
  const TTrailCount got = CountTrails(chemical, 4, 3, 1);
  EXPECT_EQ(got.Cells, 2);
  EXPECT_EQ(got.Trails, 2);
  EXPECT_EQ(CountTrails(chemical, 4, 3, 2).Cells, 1);
}

// The figures a run records, on hand-made fields: '#' a marked cell, 'A'
// a marked cell with an agent on it, 'a' an agent on a cell at the base
// level, '.' an empty cell at the base level.
struct TSurveyCase {
  std::string Name;
  std::vector<std::string> Picture;
  std::vector<TTrail> Trails;  // in the order of their first cell
  long long Largest;
  long long AgentsOnTrails;
};

void PrintTo(const TSurveyCase& c, std::ostream* out) { *out << c.Name; }

class TrailSurvey : public ::testing::TestWithParam<TSurveyCase> {};

TEST_P(TrailSurvey, SizesAndAgentsOfEveryTrail) {
  const auto& c = GetParam();
  std::vector<std::string> marks = c.Picture;
  std::vector<int> agents;
  for (std::size_t r = 0; r < marks.size(); ++r) {
    for (std::size_t col = 0; col < marks[r].size(); ++col) {
      char& m = marks[r][col];
      if (m == 'A' || m == 'a') agents.push_back(static_cast<int>(r * marks[r].size() + col));
      m = m == 'A' ? '#' : m == 'a' ? '.' : m;
    }
  }
  const TField f = Draw(marks);
  TTrailSurveyor surveyor;
  // Twice on one surveyor: nothing of the first survey leaks into the second.
  for (int pass = 0; pass < 2; ++pass) {
    const TTrailSurvey& s = surveyor.Survey(f.Chemical, f.Cols, f.Rows, 1, agents);
    ASSERT_EQ(s.Trails.size(), c.Trails.size());
    for (std::size_t i = 0; i < c.Trails.size(); ++i) {
      EXPECT_EQ(s.Trails[i].Cells, c.Trails[i].Cells) << "trail " << i;
      EXPECT_EQ(s.Trails[i].Agents, c.Trails[i].Agents) << "trail " << i;
    }
    EXPECT_EQ(s.Largest, c.Largest);
    EXPECT_EQ(s.AgentsOnTrails, c.AgentsOnTrails);
    long long marked = 0, total = 0;
    for (const auto v : f.Chemical) {
      marked += v > 1;
      total += v;
    }
    EXPECT_EQ(s.Cells, marked);
    EXPECT_EQ(s.TotalChemical, total);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TrailSurvey,
    ::testing::Values(
        TSurveyCase{"Empty", {".....", "..a..", "....."}, {}, 0, 0},
        // Two cells an agent rocks between, and one walking alone beside them.
        TSurveyCase{"Rocker", {"......", ".#A...", "......", "....a."}, {{2, 1}}, 2, 1},
        // A ring round the torus that crosses the left-right edge in a
        // diagonal step, with a short trail across the top-bottom edge.
        TSurveyCase{"RingAcrossTheEdgeAndAShortOne",
                    {"....#..", "A#.....", "..##A##", ".......", "....#.."},
                    {{2, 0}, {7, 2}},
                    7,
                    2},
        TSurveyCase{"LoopOfFourWithTwoAgents", {".....", ".AA..", ".##..", "....."}, {{4, 2}}, 4, 2},
        TSurveyCase{"TwoTrailsLargestSecond", {"A....", ".....", "..###", "..A.."}, {{1, 1}, {4, 1}}, 4, 2}),
    [](const auto& info) { return info.param.Name; });


// A plain flood fill over the torus, numbering the trails in the order of
// their first cell: what every survey must agree with.
TTrailSurvey FloodFill(const std::vector<std::int32_t>& chemical, int cols, int rows, const std::vector<int>& agents) {
  TTrailSurvey s;
  const int n = cols * rows;
  std::vector<int> label(static_cast<std::size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    s.TotalChemical += chemical[static_cast<std::size_t>(i)];
    if (chemical[static_cast<std::size_t>(i)] <= 1 || label[static_cast<std::size_t>(i)] >= 0) continue;
    const int trail = static_cast<int>(s.Trails.size());
    s.Trails.push_back({});
    std::vector<int> todo{i};
    label[static_cast<std::size_t>(i)] = trail;
    while (!todo.empty()) {
      const int c = todo.back();
      todo.pop_back();
      ++s.Trails.back().Cells;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = ((c % cols + dx) % cols + cols) % cols, y = ((c / cols + dy) % rows + rows) % rows;
          const int k = y * cols + x;
          if (chemical[static_cast<std::size_t>(k)] > 1 && label[static_cast<std::size_t>(k)] < 0) {
            label[static_cast<std::size_t>(k)] = trail;
            todo.push_back(k);
          }
        }
      }
    }
  }
  for (const TTrail& t : s.Trails) {
    s.Cells += t.Cells;
    s.Largest = std::max(s.Largest, t.Cells);
  }
  for (const int a : agents) {
    if (label[static_cast<std::size_t>(a)] < 0) continue;
    ++s.Trails[static_cast<std::size_t>(label[static_cast<std::size_t>(a)])].Agents;
    ++s.AgentsOnTrails;
  }
  return s;
}

// Fields chosen to break a grouping by runs: every width around the 64-bit
// word, rows that do not start on a word, diagonals in both directions,
// trails that close only across an edge or a corner, and random fields
// from sparse to full.
struct TFieldCase {
  std::string Name;
  int Cols, Rows;
  std::uint32_t Seed;
  int Pattern;  // see Mark
  int Density;  // percent, for the random pattern
};

void PrintTo(const TFieldCase& c, std::ostream* out) { *out << c.Name; }

enum { kRandom, kDiagonals, kAntiDiagonals, kEdges, kCheckerboard, kBrokenDiagonals, kRowsOfRuns };

bool Mark(const TFieldCase& f, int x, int y, std::uint32_t& random) {
  random = random * 1664525u + 1013904223u;
  const int draw = static_cast<int>((random >> 8) % 100);
  switch (f.Pattern) {
    case kRandom: return draw < f.Density;
    case kDiagonals: return (x - y + 3 * f.Cols * f.Rows) % 5 == 0;
    case kAntiDiagonals: return (x + y) % 4 == 0;
    case kEdges: return x == 0 || y == 0 || x == f.Cols - 1 || y == f.Rows - 1 ? draw < 50 : false;
    case kCheckerboard: return (x + y) % 2 == 0;
    case kBrokenDiagonals: return (x + y) % 3 == 0 && draw < 80;
    default: return (x / 3 + y) % 2 == 0 && x % 7 != 0;
  }
}

class SurveyAgainstFloodFill : public ::testing::TestWithParam<TFieldCase> {};

TEST_P(SurveyAgainstFloodFill, SameTrailsInTheSameOrder) {
  const TFieldCase& f = GetParam();
  std::uint32_t random = f.Seed;
  std::vector<std::int32_t> chemical;
  for (int y = 0; y < f.Rows; ++y)
    for (int x = 0; x < f.Cols; ++x) chemical.push_back(Mark(f, x, y, random) ? 2 + x % 300 : 1 - (x + y) % 2);
  // Agents on every kind of cell, some sharing one, each at y * Cols + x.
  std::vector<int> agents;
  for (int k = 0; k < f.Cols * f.Rows / 3 + 2; ++k) {
    random = random * 1664525u + 1013904223u;
    const int x = static_cast<int>((random >> 8) % static_cast<std::uint32_t>(f.Cols));
    random = random * 1664525u + 1013904223u;
    const int y = static_cast<int>((random >> 8) % static_cast<std::uint32_t>(f.Rows));
    agents.push_back(y * f.Cols + x);
  }
  const TTrailSurvey want = FloodFill(chemical, f.Cols, f.Rows, agents);
  TTrailSurveyor surveyor;
  for (int pass = 0; pass < 2; ++pass) {
    const TTrailSurvey& got = surveyor.Survey(chemical, f.Cols, f.Rows, 1, agents);
    ASSERT_EQ(got.Trails.size(), want.Trails.size());
    for (std::size_t i = 0; i < want.Trails.size(); ++i) {
      EXPECT_EQ(got.Trails[i].Cells, want.Trails[i].Cells) << "trail " << i;
      EXPECT_EQ(got.Trails[i].Agents, want.Trails[i].Agents) << "trail " << i;
    }
    EXPECT_EQ(got.Cells, want.Cells);
    EXPECT_EQ(got.Largest, want.Largest);
    EXPECT_EQ(got.AgentsOnTrails, want.AgentsOnTrails);
    EXPECT_EQ(got.TotalChemical, want.TotalChemical);
  }
  std::vector<std::uint64_t> bits((chemical.size() + 63) / 64, 0);
  for (std::size_t i = 0; i < chemical.size(); ++i) bits[i / 64] |= std::uint64_t{chemical[i] > 1} << (i % 64);
  const TTrailFigures figures = surveyor.Figures({bits.data(), f.Cols, f.Rows});
  EXPECT_EQ(figures.Cells, want.Cells);
  EXPECT_EQ(figures.Trails, static_cast<long long>(want.Trails.size()));
  EXPECT_EQ(figures.Largest, want.Largest);
}

std::vector<TFieldCase> FieldCases() {
  std::vector<TFieldCase> cases;
  const std::pair<int, int> sizes[] = {{1, 1},   {1, 7},  {7, 1},   {2, 2},  {2, 5},   {3, 3},   {5, 4},
                                       {63, 3},  {64, 5}, {65, 4},  {127, 3}, {128, 2}, {129, 6}, {101, 37},
                                       {13, 90}, {200, 7}};
  const std::pair<const char*, int> patterns[] = {{"Diagonals", kDiagonals},     {"AntiDiagonals", kAntiDiagonals},
                                                  {"Edges", kEdges},             {"Checkerboard", kCheckerboard},
                                                  {"BrokenDiagonals", kBrokenDiagonals}, {"RowsOfRuns", kRowsOfRuns}};
  std::uint32_t seed = 1;
  for (const auto& [cols, rows] : sizes) {
    const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
    for (const int density : {3, 30, 55, 97}) {
      cases.push_back({"Random" + std::to_string(density) + "_" + size, cols, rows, seed++, kRandom, density});
    }
    for (const auto& [name, pattern] : patterns) cases.push_back({name + ("_" + size), cols, rows, seed++, pattern, 0});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Fields, SurveyAgainstFloodFill, ::testing::ValuesIn(FieldCases()),
                         [](const auto& info) { return info.param.Name; });

// One surveyor asked about one field after another, as a run asks at
// every step: a field asked about twice gets the same answer, and one that
// differs from the last by a single cell at either end of the bit set, or
// only by its shape, gets its own.
TEST(SurveyFiguresInTurn, EachFieldAnsweredAfresh) {
  struct TTurn {
    const char* Name;
    int Cols, Rows;
    std::vector<int> Cells;  // marked, row-major
  };
  // 70 x 5 spans 6 words; the last cell is bit 29 of the last word.
  const std::vector<TTurn> turns = {
      {"three cells", 70, 5, {0, 3, 100}},
      {"the same again", 70, 5, {0, 3, 100}},
      {"one more at the very end", 70, 5, {0, 3, 100, 349}},
      {"the first cell gone", 70, 5, {3, 100, 349}},
      {"the same bits read as 5 x 70", 5, 70, {3, 100, 349}},
      {"a neighbour for the end", 5, 70, {3, 100, 343, 349}},
      {"nothing marked", 5, 70, {}},
  };
  TTrailSurveyor surveyor;
  TTrailFigures previous{-1, -1, -1};
  for (const TTurn& t : turns) {
    std::vector<std::int32_t> chemical(static_cast<std::size_t>(t.Cols * t.Rows), 1);
    for (const int c : t.Cells) chemical[static_cast<std::size_t>(c)] = 3;
    std::vector<std::uint64_t> bits((chemical.size() + 63) / 64, 0);
    for (std::size_t i = 0; i < chemical.size(); ++i) bits[i / 64] |= std::uint64_t{chemical[i] > 1} << (i % 64);
    const TTrailSurvey want = FloodFill(chemical, t.Cols, t.Rows, {});
    const TTrailFigures got = surveyor.Figures({bits.data(), t.Cols, t.Rows});
    EXPECT_EQ(got.Cells, want.Cells) << t.Name;
    EXPECT_EQ(got.Trails, static_cast<long long>(want.Trails.size())) << t.Name;
    EXPECT_EQ(got.Largest, want.Largest) << t.Name;
    // Each turn but the repeat changes an answer, so a stale one shows.
    const bool same = got.Cells == previous.Cells && got.Trails == previous.Trails && got.Largest == previous.Largest;
    EXPECT_EQ(same, std::string(t.Name) == "the same again") << t.Name;
    previous = got;
  }
}

// Hand-made fields where a trail closes only through one wrap: each pair
// of cells touches across an edge or a corner and nowhere else.
TEST(SurveyAcrossEdges, EveryEdgeAndCornerJoins) {
  struct TPair {
    const char* Name;
    int X1, Y1, X2, Y2;
  };
  const int cols = 70, rows = 5;  // a row spans two words and starts mid-word
  for (const TPair& p : {TPair{"left-right", 0, 2, 69, 2}, TPair{"left-right diagonal", 0, 2, 69, 3},
                         TPair{"top-bottom", 30, 0, 30, 4}, TPair{"top-bottom diagonal", 30, 0, 31, 4},
                         TPair{"corner", 0, 0, 69, 4}, TPair{"anti-corner", 69, 0, 0, 4}}) {
    std::vector<std::int32_t> chemical(static_cast<std::size_t>(cols * rows), 1);
    chemical[static_cast<std::size_t>(p.Y1 * cols + p.X1)] = 5;
    chemical[static_cast<std::size_t>(p.Y2 * cols + p.X2)] = 5;
    TTrailSurveyor surveyor;
    const TTrailSurvey& s = surveyor.Survey(chemical, cols, rows, 1, {p.Y2 * cols + p.X2});
    ASSERT_EQ(s.Trails.size(), 1u) << p.Name;
    EXPECT_EQ(s.Trails[0].Cells, 2) << p.Name;
    EXPECT_EQ(s.Trails[0].Agents, 1) << p.Name;
  }
}

std::vector<std::uint64_t> BitsOf(const std::vector<std::int32_t>& chemical) {
  std::vector<std::uint64_t> bits((chemical.size() + 63) / 64, 0);
  for (std::size_t i = 0; i < chemical.size(); ++i) bits[i / 64] |= std::uint64_t{chemical[i] > 1} << (i % 64);
  return bits;
}

// One surveyor following a field from step to step, through changes made
// to split and join trails at the edges of the torus, each step's
// figures written by hand.
TEST(SurveyFollowsSteps, SplitsAndMergesAcrossTheEdges) {
  struct TTurn {
    const char* Name;
    std::vector<std::string> Picture;
    long long Trails, Largest;
  };
  const std::vector<TTurn> turns = {
      {"a line across the left-right edge", {"........", "###....#", "........", "........", "........", "........"}, 1, 4},
      {"cut at the edge", {"........", ".##....#", "........", "........", "........", "........"}, 2, 2},
      {"joined again", {"........", "###....#", "........", "........", "........", "........"}, 1, 4},
      {"a ring around the torus", {"........", "########", "........", "........", "........", "........"}, 1, 8},
      {"the ring cut once stays one", {"........", "#####.##", "........", "........", "........", "........"}, 1, 7},
      {"cut twice falls in two", {"........", "##.##.##", "........", "........", "........", "........"}, 2, 4},
      {"a diagonal joins across the corner", {".......#", "##.##.##", "........", "........", "........", "#......."}, 2, 6},
      {"an X over the top-bottom edge, without its centre",
       {"..#.#...", ".#...#..", "........", ".#...#..", "..#.#...", "........"}, 4, 2},
      {"its centre joins the four arms", {"..#.#...", ".#...#..", "........", ".#...#..", "..#.#...", "...#...."}, 1, 9},
      {"the centre leaves: four apart again",
       {"..#.#...", ".#...#..", "........", ".#...#..", "..#.#...", "........"}, 4, 2},
      {"a block", {"........", ".####...", ".####...", ".####...", "........", "........"}, 1, 12},
      {"hollowed: the ring holds", {"........", ".####...", ".#..#...", ".####...", "........", "........"}, 1, 10},
      {"split across the middle", {"........", ".####...", "........", ".####...", "........", "........"}, 2, 4},
      {"everything gone", {"........", "........", "........", "........", "........", "........"}, 0, 0},
  };
  TTrailSurveyor surveyor;
  for (const TTurn& t : turns) {
    const TField f = Draw(t.Picture);
    const std::vector<std::uint64_t> bits = BitsOf(f.Chemical);
    const TTrailFigures got = surveyor.Figures({bits.data(), f.Cols, f.Rows});
    const TTrailSurvey want = FloodFill(f.Chemical, f.Cols, f.Rows, {});
    EXPECT_EQ(got.Cells, want.Cells) << t.Name;
    EXPECT_EQ(got.Trails, t.Trails) << t.Name;
    EXPECT_EQ(got.Largest, t.Largest) << t.Name;
    EXPECT_EQ(static_cast<long long>(want.Trails.size()), t.Trails) << t.Name;
  }
}

// The figures of each field in turn, as one surveyor follows them: the
// trails and the largest against those written by hand and against the
// flood fill. The fields are drawn as text of rows; each differs from the
// one before by a cell, so that the surveyor follows rather than groups.
void FollowTurns(const std::vector<std::pair<std::vector<std::string>, std::pair<long long, long long>>>& turns) {
  TTrailSurveyor surveyor;
  for (std::size_t k = 0; k < turns.size(); ++k) {
    const TField f = Draw(turns[k].first);
    const std::vector<std::uint64_t> bits = BitsOf(f.Chemical);
    const TTrailFigures got = surveyor.Figures({bits.data(), f.Cols, f.Rows});
    const TTrailSurvey want = FloodFill(f.Chemical, f.Cols, f.Rows, {});
    EXPECT_EQ(static_cast<long long>(want.Trails.size()), turns[k].second.first) << "turn " << k;
    EXPECT_EQ(got.Trails, turns[k].second.first) << "turn " << k;
    EXPECT_EQ(got.Largest, turns[k].second.second) << "turn " << k;
  }
}

// A line around the torus cut at one place after another, far from where
// the pieces end: each piece cut off is counted cell by cell, and what is
// left of the trail it came from keeps the rest, as later cuts show when
// the pieces counted earlier become the largest.
TEST(SurveyFollowsSteps, PiecesCutOffFarAwayHaveTheirSizes) {
  const std::string empty(48, '.');
  const auto line = [&](std::string row) { return std::vector<std::string>{empty, empty, row, empty, empty, empty,
                                                                             empty, empty}; };
  std::string row(48, '#');
  row.replace(40, 8, "........");  // columns 0 to 39
  std::vector<std::pair<std::vector<std::string>, std::pair<long long, long long>>> turns = {{line(row), {1, 40}}};
  for (const auto& [cut, trails, largest] :
       {std::tuple{10, 2, 29}, std::tuple{25, 3, 14}, std::tuple{33, 4, 14}, std::tuple{4, 5, 14},
        std::tuple{17, 6, 7}, std::tuple{21, 7, 7}, std::tuple{29, 8, 6}}) {
    row[static_cast<std::size_t>(cut)] = '.';
    turns.push_back({line(row), {trails, largest}});
  }
  FollowTurns(turns);
}

// A cell whose leaving cuts its trail three ways, two of which meet again
// round a loop of 13 cells: the search's sides from those two reach some
// cells both, and the loop they cut off is counted once. The third way
// leads to a ring around the torus, which the search is still spreading
// through when the loop's sides run out.
TEST(SurveyFollowsSteps, ALoopCutOffFromTwoSidesIsCountedOnce) {
  std::vector<std::string> field(24, std::string(24, '.'));
  field[2].replace(4, 5, "#####");
  for (const int y : {3, 4, 5}) field[static_cast<std::size_t>(y)][4] = field[static_cast<std::size_t>(y)][8] = '#';
  field[6][5] = field[6][7] = '#';
  for (int y = 8; y < 12; ++y) field[static_cast<std::size_t>(y)][6] = '#';
  field[12] = std::string(24, '#');  // the tail: 4 + 24 cells
  std::vector<std::string> joined = field;
  joined[7][6] = '#';  // the cell that leaves
  FollowTurns({{joined, {1, 13 + 1 + 28}}, {field, {2, 28}}, {joined, {1, 42}}, {field, {2, 28}}});
}

// Random fields on small tori, a few cells changing at each step, now and
// then a third of them at once, against the flood fill after every step:
// grids too small to follow, grids narrower or lower than the 7 x 7 cells
// a split is first looked at in, one word wide and a bit more, at
// densities where trails split and join all the time.
TEST(SurveyFollowsSteps, RandomChangesMatchTheFloodFill) {
  const std::pair<int, int> sizes[] = {{3, 3},  {1, 9},  {9, 1},  {2, 6},   {4, 4},   {3, 17}, {64, 2},
                                       {65, 3}, {64, 3}, {70, 5}, {130, 4}, {11, 64}, {7, 7},  {8, 9},
                                       {20, 13}, {64, 8}, {65, 10}};
  std::uint32_t random = 12345;
  auto draw = [&random](std::uint32_t below) {
    random = random * 1664525u + 1013904223u;
    return (random >> 8) % below;
  };
  for (const auto& [cols, rows] : sizes) {
    for (const std::uint32_t density : {20u, 45u, 65u}) {
      const int cells = cols * rows;
      std::vector<std::int32_t> chemical(static_cast<std::size_t>(cells));
      for (auto& c : chemical) c = draw(100) < density ? 2 : 1;
      TTrailSurveyor surveyor;
      for (int step = 0; step < 1500; ++step) {
        const int changes = step % 500 == 250 ? cells / 3 : 1 + static_cast<int>(draw(4));
        for (int k = 0; k < changes; ++k) chemical[draw(static_cast<std::uint32_t>(cells))] = draw(100) < density ? 2 : 1;
        const std::vector<std::uint64_t> bits = BitsOf(chemical);
        const TTrailFigures got = surveyor.Figures({bits.data(), cols, rows});
        const TTrailSurvey want = FloodFill(chemical, cols, rows, {});
        ASSERT_EQ(got.Cells, want.Cells) << cols << " x " << rows << " at " << density << "%, step " << step;
        ASSERT_EQ(got.Trails, static_cast<long long>(want.Trails.size()))
            << cols << " x " << rows << " at " << density << "%, step " << step;
        ASSERT_EQ(got.Largest, want.Largest) << cols << " x " << rows << " at " << density << "%, step " << step;
      }
    }
  }
}

// A merge leaves the merged trail's number on its cells, leading to the
// number it was merged into, and following renumbers everything once
// thousands of such numbers build up. Lines cut and joined again at
// moving places, step after step, pile up merges (and cut-off pieces that
// need new numbers) long past that point; every step against the flood
// fill. Hundreds of lone cells make a grouping cost enough that the
// surveyor keeps following rather than grouping afresh for a while.
TEST(SurveyFollowsSteps, ThousandsOfMergesStayExact) {
  const int cols = 64, rows = 40;
  std::vector<std::int32_t> chemical(static_cast<std::size_t>(cols * rows), 1);
  // Three lines around the torus, a column across them, and the lone cells.
  for (const int r : {1, 4, 7}) {
    for (int c = 0; c < cols; ++c) chemical[static_cast<std::size_t>(r * cols + c)] = 2;
  }
  for (int r = 0; r < 10; ++r) chemical[static_cast<std::size_t>(r * cols + 5)] = 2;
  for (int r = 12; r < rows - 1; r += 2) {
    for (int c = 0; c < cols; c += 2) chemical[static_cast<std::size_t>(r * cols + c)] = 2;
  }
  TTrailSurveyor surveyor;
  for (int step = 0; step < 18000; ++step) {
    // Cuts a line in two places (the second cut splits it), then joins it
    // again, the places moving along the line from one round to the next.
    const int round = step / 3, line = 1 + 3 * (round % 3), at = (round * 7) % cols, other = (at + cols / 2) % cols;
    const int phase = step % 3;
    const auto cell = [&](int c) -> std::int32_t& { return chemical[static_cast<std::size_t>(line * cols + c)]; };
    if (phase == 0) cell(at) = 1;
    if (phase == 1) cell(other) = 1;
    if (phase == 2) cell(at) = cell(other) = 2;
    const std::vector<std::uint64_t> bits = BitsOf(chemical);
    const TTrailFigures got = surveyor.Figures({bits.data(), cols, rows});
    const TTrailSurvey want = FloodFill(chemical, cols, rows, {});
    ASSERT_EQ(got.Cells, want.Cells) << "step " << step;
    ASSERT_EQ(got.Trails, static_cast<long long>(want.Trails.size())) << "step " << step;
    ASSERT_EQ(got.Largest, want.Largest) << "step " << step;
  }
}

// Worlds as runs make them, the figures followed at every step against a
// surveyor that groups the field afresh: the default world, cell size 1
// with 1,000 agents, a small world whose trails wrap at both edges, and
// a painted world whose bands around the torus are cut, joined again
// across the edge and left to fade all at once.
TEST(SurveyFollowsSteps, WorldsMatchAFreshGroupingEveryStep) {
  struct TWorldCase {
    const char* Name;
    int CellSize, Agents, Width, Height;
    std::uint32_t Seed;
    int Steps;
    bool Painted;
  };
  const TWorldCase worlds[] = {
      {"default, seed 1", 4, 100, 404, 404, 1, 2500, false},
      {"default, seed 7", 4, 100, 404, 404, 7, 2500, false},
      {"cell size 1, 1,000 agents", 1, 1000, 404, 404, 7, 300, false},
      {"small, wrapping", 2, 150, 64, 44, 3, 2500, false},
      {"painted", 4, 20, 120, 80, 5, 700, true},
  };
  for (const TWorldCase& w : worlds) {
    TWorld world(TSeedSource::FixedSeed(w.Seed));
    BuildWorld(world, w.CellSize, w.Width, w.Height, w.Agents);
    // Paints (left) or wipes (right) the cells of a row or a column of the
    // grid, at pointer positions, as the mouse does.
    auto stroke = [&world](bool paint, bool row, int at) {
      world.LeftDown = paint;
      world.RightDown = !paint;
      for (int k = 0; k < (row ? world.Cols : world.Rows); ++k) {
        world.PaintCell((row ? k : at) * world.CellSize, (row ? at : k) * world.CellSize);
      }
      world.LeftDown = world.RightDown = false;
    };
    TTrailSurveyor following;
    for (int step = 0; step < w.Steps; ++step) {
      if (w.Painted) {
        if (step == 0) {
          for (const int r : {3, 4, 12}) stroke(true, true, r);
          stroke(true, false, 0);
        }
        if (step == 40) stroke(false, false, 0);           // the bands are cut at the edge
        if (step == 60) stroke(false, false, world.Cols / 2);  // and in the middle: they fall apart
        if (step == 80) stroke(true, false, 0);            // joined across the edge again
        if (step == 100) stroke(true, false, world.Cols - 1);
      }
      world.DoStep({});
      const TMarkedCells marked{world.CellStore.Marked.data(), world.Cols, world.Rows};
      const TTrailFigures got = following.Figures(marked);
      TTrailSurveyor fresh;
      const TTrailFigures want = fresh.Figures(marked);
      ASSERT_EQ(got.Cells, want.Cells) << w.Name << ", step " << step;
      ASSERT_EQ(got.Trails, want.Trails) << w.Name << ", step " << step;
      ASSERT_EQ(got.Largest, want.Largest) << w.Name << ", step " << step;
    }
  }
}

// The series a run writes, against the flood fill of the world after
// every step, on grids wider than tall and taller than wide, so that an
// agent's column and row taken the wrong way round would show; grouped in
// the run's thread and beside it (200 rows go several times round the
// ring of slots).
// Ends the test program with a failure when the scope it guards has not
// ended within a few seconds: a wake-up lost between two threads would
// otherwise hang the test rather than fail it.
class TWatchdog {
 public:
  explicit TWatchdog(const char* what) : what_(what), thread_([this] { Watch(); }) {}
  ~TWatchdog() {
    {
      const std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ended_cv_.notify_one();
    thread_.join();
  }

 private:
  void Watch() {
    std::unique_lock lock(mutex_);
    if (ended_cv_.wait_for(lock, std::chrono::seconds(10), [this] { return ended_; })) return;
    std::fprintf(stderr, "FAILED: %s did not end within 10 s; two threads wait for each other\n", what_);
    std::_Exit(1);
  }

  const char* what_;
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
  std::thread thread_;
};

TEST(RunMeterSeries, EveryRowMatchesTheFloodFill) {
  const TWatchdog watchdog("a run's series");
  for (const bool beside : {false, true})
  for (const auto& [width, height, agents] : {std::tuple{37, 11, 60}, std::tuple{9, 41, 40}, std::tuple{70, 23, 300}}) {
    SCOPED_TRACE(beside ? "grouped beside the run" : "grouped in the run's thread");
    TWorld world(TSeedSource::FixedSeed(5));
    BuildWorld(world, 1, width, height, agents);
    TRunParams run;
    run.Steps = 200;
    std::ostringstream series;
    TRunMeter meter(run, 1, &series);
    if (beside) meter.GroupBeside();
    std::ostringstream want;
    want << TSeriesCsv::Header();
    for (int step = 0; step < run.Steps; ++step) {
      const int marked = world.DoStep({});
      meter.After(world, step, marked);
      std::vector<int> cells;
      for (const TAgent& a : world.Agents) cells.push_back(a.GridY() * world.Cols + a.GridX());
      const TTrailSurvey s = FloodFill(world.CellStore.Chemical, world.Cols, world.Rows, cells);
      want << step << ',' << marked << ',' << s.Trails.size() << ',' << s.Largest << ',' << s.AgentsOnTrails << ','
           << s.TotalChemical << '\n';
    }
    meter.Finish(world);
    EXPECT_EQ(series.str(), want.str()) << width << " x " << height;
    std::vector<int> cells;
    for (const TAgent& a : world.Agents) cells.push_back(a.GridY() * world.Cols + a.GridX());
    const TTrailSurvey want2 = FloodFill(world.CellStore.Chemical, world.Cols, world.Rows, cells);
    std::ostringstream got, wanted;
    WriteTrails(meter.FinalTrails(), got);
    WriteTrails(want2, wanted);
    EXPECT_EQ(got.str(), wanted.str()) << width << " x " << height;
  }
}

// The rows a run hands over, with the trails grouped beside it, against
// the same rows grouped in the run's thread: in order, every one, also
// when the grid changes size under way and when the run asks for every
// row at once now and then (Flush), and a thread ended early hands on
// only whole rows, in order.
TEST(SeriesBeside, RowsComeBackInOrderAsGroupedInTheRunsThread) {
  if (!TSeriesBeside::Available()) GTEST_SKIP() << "one core only";
  const TWatchdog watchdog("grouping beside the run");
  struct TStep {
    TSeriesRow Row;
    int Cols, Rows;
    std::vector<std::uint64_t> Bits;
  };
  std::vector<TStep> steps;
  TTrailSurveyor inThread;
  std::vector<TSeriesRow> want;
  for (const auto& [width, height, agents, count] : {std::tuple{60, 50, 200, 150}, std::tuple{33, 70, 90, 100}}) {
    TWorld world(TSeedSource::FixedSeed(3));
    BuildWorld(world, 1, width, height, agents);
    for (int i = 0; i < count; ++i) {
      const int marked = world.DoStep({});
      const long long step = static_cast<long long>(steps.size());
      steps.push_back({{step, {marked, -1, -1, step % 7, 1000 + step}}, world.Cols, world.Rows, world.CellStore.Marked});
      const TTrailFigures f = inThread.Figures({world.CellStore.Marked.data(), world.Cols, world.Rows});
      want.push_back({step, {marked, f.Trails, f.Largest, step % 7, 1000 + step}});
    }
  }
  const auto same = [](const TSeriesRow& a, const TSeriesRow& b) {
    const TStepMeasures &m = a.Measures, &n = b.Measures;
    return a.Step == b.Step && m.Marked == n.Marked && m.Trails == n.Trails && m.Largest == n.Largest &&
           m.AgentsOnTrails == n.AgentsOnTrails && m.TotalChemical == n.TotalChemical;
  };
  for (const bool flushing : {false, true}) {
    std::vector<TSeriesRow> got;
    {
      TSeriesBeside beside([&](const TSeriesRow& row) { got.push_back(row); });
      for (const TStep& s : steps) {
        beside.Add(s.Row, {s.Bits.data(), s.Cols, s.Rows});
        if (flushing && s.Row.Step % 41 == 40) {
          beside.Flush();
          ASSERT_EQ(got.size(), static_cast<std::size_t>(s.Row.Step + 1));
        }
      }
      beside.Flush();
    }
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_TRUE(same(got[i], want[i])) << "row " << i;
  }
  std::vector<TSeriesRow> part;
  {
    TSeriesBeside beside([&](const TSeriesRow& row) { part.push_back(row); });
    for (const TStep& s : steps) beside.Add(s.Row, {s.Bits.data(), s.Cols, s.Rows});
  }
  ASSERT_LE(part.size(), want.size());
  for (std::size_t i = 0; i < part.size(); ++i) ASSERT_TRUE(same(part[i], want[i])) << "row " << i;
}

}  // namespace
}  // namespace torvella::sim
