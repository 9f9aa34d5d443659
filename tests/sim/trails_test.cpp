#include "sim/trails.h"

#include <gtest/gtest.h>

namespace torvella::sim {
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

}  // namespace
}  // namespace torvella::sim
