#include "trails.h"

#include <algorithm>
#include <cstddef>

namespace torvella::sim {

TTrailCount CountTrails(const std::vector<std::int32_t>& chemical, int cols, int rows, std::int32_t baseLevel) {
  TTrailSurveyor surveyor;
  const TTrailSurvey& s = surveyor.Survey(chemical, cols, rows, baseLevel, {});
  return {s.Cells, static_cast<long long>(s.Trails.size())};
}

int TTrailSurveyor::Find(int cell) {
  while (parent_[static_cast<std::size_t>(cell)] != cell) {
    auto& p = parent_[static_cast<std::size_t>(cell)];
    p = parent_[static_cast<std::size_t>(p)];  // path halving
    cell = p;
  }
  return cell;
}

void TTrailSurveyor::Join(int a, int b) {
  if (parent_[static_cast<std::size_t>(a)] < 0 || parent_[static_cast<std::size_t>(b)] < 0) return;
  a = Find(a);
  b = Find(b);
  // The smaller index becomes the root, so a trail's root is its first cell.
  if (a < b) parent_[static_cast<std::size_t>(b)] = a;
  else if (b < a) parent_[static_cast<std::size_t>(a)] = b;
}

const TTrailSurvey& TTrailSurveyor::Survey(const std::vector<std::int32_t>& chemical, int cols, int rows,
                                           std::int32_t baseLevel, const std::vector<int>& agentCells) {
  survey_.Cells = 0;
  survey_.Trails.clear();
  survey_.Largest = 0;
  survey_.AgentsOnTrails = 0;
  survey_.TotalChemical = 0;
  const std::size_t n = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
  if (cols <= 0 || rows <= 0 || chemical.size() < n) return survey_;

  // One pass joins every marked cell with the marked neighbours already
  // passed (left, and the three above), as a plain grid; a second joins
  // across the torus edges, where the neighbours wrap. A run may survey
  // its field every step, so the pass avoids any division.
  parent_.resize(n);
  long long total = 0;
  for (std::size_t i = 0; i < n; ++i) total += chemical[i];
  survey_.TotalChemical = total;
  for (int r = 0; r < rows; ++r) {
    const int row = r * cols;
    for (int c = 0; c < cols; ++c) {
      const int i = row + c;
      if (chemical[static_cast<std::size_t>(i)] <= baseLevel) {
        parent_[static_cast<std::size_t>(i)] = -1;
        continue;
      }
      parent_[static_cast<std::size_t>(i)] = i;
      ++survey_.Cells;
      const bool left = c > 0 && parent_[static_cast<std::size_t>(i - 1)] >= 0;
      if (left) Join(i, i - 1);
      if (r > 0) {
        // The left neighbour, when marked, already joined the two cells
        // above it that touch this one.
        if (!left) {
          if (c > 0) Join(i, i - cols - 1);
          Join(i, i - cols);
        }
        if (c + 1 < cols) Join(i, i - cols + 1);
      }
    }
  }
  const auto at = [&](int c, int r) { return ((r + rows) % rows) * cols + (c + cols) % cols; };
  for (int c = 0; c < cols; ++c)
    for (int dc = -1; dc <= 1; ++dc) Join(at(c, 0), at(c + dc, rows - 1));
  for (int r = 0; r < rows; ++r)
    for (int dr = -1; dr <= 1; ++dr) Join(at(0, r), at(cols - 1, r + dr));

  trailOf_.assign(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    if (parent_[i] < 0) continue;
    auto& trail = trailOf_[static_cast<std::size_t>(Find(static_cast<int>(i)))];
    if (trail < 0) {
      trail = static_cast<std::int32_t>(survey_.Trails.size());
      survey_.Trails.push_back({});
    }
    ++survey_.Trails[static_cast<std::size_t>(trail)].Cells;
  }
  for (const auto& t : survey_.Trails) survey_.Largest = std::max(survey_.Largest, t.Cells);
  for (const int cell : agentCells) {
    if (cell < 0 || static_cast<std::size_t>(cell) >= n || parent_[static_cast<std::size_t>(cell)] < 0) continue;
    ++survey_.Trails[static_cast<std::size_t>(trailOf_[static_cast<std::size_t>(Find(cell))])].Agents;
    ++survey_.AgentsOnTrails;
  }
  return survey_;
}

}  // namespace torvella::sim
