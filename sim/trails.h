#pragma once
#include <cstdint>
#include <vector>

namespace torvella::sim {

// What is left of the trails when a run ends: the cells still above the
// base level, and how many separate trails they form.
struct TTrailCount {
  long long Cells = 0;
  long long Trails = 0;
};

// Counts the cells whose chemical is above baseLevel and the groups they
// form, two cells belonging to one group when they touch by a side or a
// corner. The grid is a torus, so a trail that leaves one edge and comes
// back at the opposite one is still one trail. chemical is row-major,
// cols * rows entries.
TTrailCount CountTrails(const std::vector<std::int32_t>& chemical, int cols, int rows, std::int32_t baseLevel);

// One trail: its cells and the agents standing on them.
struct TTrail {
  long long Cells = 0;
  long long Agents = 0;
};

// The trails of a field in the order of their first cell (row-major), and
// the figures a run records over time.
struct TTrailSurvey {
  long long Cells = 0;           // above the base level
  std::vector<TTrail> Trails;
  long long Largest = 0;         // cells of the largest trail, 0 without any
  long long AgentsOnTrails = 0;  // agents on a cell above the base level
  long long TotalChemical = 0;   // summed over every cell, base level included
};

// Surveys fields one after another, keeping its scratch space between
// calls, since a run may survey its field after every step.
class TTrailSurveyor {
 public:
  // agentCells: the row-major cell index of every agent.
  const TTrailSurvey& Survey(const std::vector<std::int32_t>& chemical, int cols, int rows, std::int32_t baseLevel,
                             const std::vector<int>& agentCells);

 private:
  int Find(int cell);
  void Join(int a, int b);

  TTrailSurvey survey_;
  std::vector<std::int32_t> parent_;  // union-find over the marked cells; -1 for the others
  std::vector<std::int32_t> trailOf_;  // trail number of a root, -1 before it has one
};

}  // namespace torvella::sim
