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

}  // namespace torvella::sim
