#include "trails.h"

#include <cstddef>

namespace torvella::sim {

TTrailCount CountTrails(const std::vector<std::int32_t>& chemical, int cols, int rows, std::int32_t baseLevel) {
  TTrailCount count;
  const std::size_t n = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
  if (cols <= 0 || rows <= 0 || chemical.size() < n) return count;

  // Flood fill with an explicit stack: a trail can span the whole grid, far
  // deeper than recursion could go.
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<int> stack;
  for (std::size_t start = 0; start < n; ++start) {
    if (chemical[start] <= baseLevel) continue;
    ++count.Cells;
    if (seen[start]) continue;
    ++count.Trails;
    seen[start] = 1;
    stack.push_back(static_cast<int>(start));
    while (!stack.empty()) {
      const int cell = stack.back();
      stack.pop_back();
      const int column = cell % cols;
      const int row = cell / cols;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const int c = (column + dx + cols) % cols;
          const int r = (row + dy + rows) % rows;
          const std::size_t next = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                                   static_cast<std::size_t>(c);
          if (seen[next] || chemical[next] <= baseLevel) continue;
          seen[next] = 1;
          stack.push_back(static_cast<int>(next));
        }
      }
    }
  }
  return count;
}

}  // namespace torvella::sim
