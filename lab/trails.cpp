#include "trails.h"

#include <algorithm>
#include <cstddef>

namespace torvella::lab {

TTrailCount CountTrails(const std::vector<std::int32_t>& chemical, int cols, int rows, std::int32_t baseLevel) {
  TTrailSurveyor surveyor;
  const TTrailSurvey& s = surveyor.Survey(chemical, cols, rows, baseLevel, {});
  return {s.Cells, static_cast<long long>(s.Trails.size())};
}

inline std::int32_t TTrailSurveyor::Find(std::int32_t run) {
  while (parent_[static_cast<std::size_t>(run)] != run) {
    auto& p = parent_[static_cast<std::size_t>(run)];
    p = parent_[static_cast<std::size_t>(p)];  // path halving
    run = p;
  }
  return run;
}

// The smaller index becomes the root, so a group's root is its first run
// and every run's root comes no later than the run itself.
inline void TTrailSurveyor::Join(std::int32_t a, std::int32_t b) {
  a = Find(a);
  b = Find(b);
  if (a < b) parent_[static_cast<std::size_t>(b)] = a;
  else if (b < a) parent_[static_cast<std::size_t>(a)] = b;
}

// Run a of the upper row and run b of the lower row touch when b comes
// within one column of a: [a.Start - 1, a.End + 1) meets [b.Start, b.End).
// Both rows' runs are in column order, so one sweep finds every touching
// pair; across the left-right edge only a run at column 0 and one ending at
// the last column can touch.
void TTrailSurveyor::JoinRows(int upper, int lower, int cols, bool lowerFresh) {
  const std::int32_t a0 = rowStart_[static_cast<std::size_t>(upper)], a1 = rowStart_[static_cast<std::size_t>(upper) + 1];
  const std::int32_t b0 = rowStart_[static_cast<std::size_t>(lower)], b1 = rowStart_[static_cast<std::size_t>(lower) + 1];
  if (a0 == a1 || b0 == b1) return;
  // A lower run not yet joined to anything (the lower row comes right
  // after the upper one, and this is the first run above it that it
  // touches) simply hangs under the upper run's root.
  std::int32_t i = a0, j = b0, linked = lowerFresh ? b0 - 1 : b1;
  while (i < a1 && j < b1) {
    const TRun a = runs_[static_cast<std::size_t>(i)], b = runs_[static_cast<std::size_t>(j)];
    if (a.Start - 1 < b.End && b.Start < a.End + 1) {
      if (j > linked) {
        parent_[static_cast<std::size_t>(j)] = Find(i);
        linked = j;
      } else {
        Join(i, j);
      }
    }
    if (a.End < b.End) ++i;
    else ++j;
  }
  if (runs_[static_cast<std::size_t>(a0)].Start == 0 && runs_[static_cast<std::size_t>(b1) - 1].End == cols) {
    Join(a0, b1 - 1);
  }
  if (runs_[static_cast<std::size_t>(a1) - 1].End == cols && runs_[static_cast<std::size_t>(b0)].Start == 0) {
    Join(a1 - 1, b0);
  }
}

void TTrailSurveyor::Group(const TMarkedCells& marked) {
  const int cols = marked.Cols, rows = marked.Rows;
  runs_.clear();
  rowStart_.assign(static_cast<std::size_t>(rows) + 1, 0);
  const std::size_t words = (static_cast<std::size_t>(cols) + 63) / 64;
  const std::size_t storeWords = (static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) + 63) / 64;
  const std::uint64_t lastMask = cols % 64 ? (std::uint64_t{1} << (cols % 64)) - 1 : ~std::uint64_t{0};
  row_.resize(words + 1);
  row_[words] = 0;
  for (int r = 0; r < rows; ++r) {
    rowStart_[static_cast<std::size_t>(r)] = static_cast<std::int32_t>(runs_.size());
    // The row's bits, shifted so that bit 0 of row_[0] is its column 0.
    const std::size_t first = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols);
    std::uint64_t any = 0;
    for (std::size_t k = 0; k < words; ++k) {
      const std::size_t bit = first + 64 * k;
      const std::size_t w = bit >> 6;
      const unsigned shift = bit & 63;
      std::uint64_t v = marked.Bits[w] >> shift;
      if (shift && w + 1 < storeWords) v |= marked.Bits[w + 1] << (64 - shift);
      if (k + 1 == words) v &= lastMask;
      row_[k] = v;
      any |= v;
    }
    if (!any) continue;
    // Runs from where the bits switch on and off; a run may span words.
    std::int32_t open = -1;
    std::uint64_t carry = 0;  // the last column of the previous word is marked
    for (std::size_t k = 0; k < words; ++k) {
      const std::uint64_t v = row_[k];
      std::uint64_t starts = v & ~((v << 1) | carry);
      std::uint64_t ends = v & ~((v >> 1) | (row_[k + 1] << 63));
      carry = v >> 63;
      const auto at = [k](std::uint64_t bits) { return static_cast<std::int32_t>(64 * k) + __builtin_ctzll(bits); };
      if (open >= 0 && ends) {
        runs_.push_back({open, at(ends) + 1});
        ends &= ends - 1;
        open = -1;
      }
      for (; starts; starts &= starts - 1) {
        if (ends) {
          runs_.push_back({at(starts), at(ends) + 1});
          ends &= ends - 1;
        } else {
          open = at(starts);
        }
      }
    }
  }
  rowStart_[static_cast<std::size_t>(rows)] = static_cast<std::int32_t>(runs_.size());

  const std::size_t n = runs_.size();
  parent_.resize(n);
  for (std::size_t i = 0; i < n; ++i) parent_[i] = static_cast<std::int32_t>(i);
  for (int r = 0; r < rows; ++r) {
    const std::int32_t a0 = rowStart_[static_cast<std::size_t>(r)], a1 = rowStart_[static_cast<std::size_t>(r) + 1];
    if (a1 - a0 >= 2 && runs_[static_cast<std::size_t>(a0)].Start == 0 && runs_[static_cast<std::size_t>(a1) - 1].End == cols) {
      Join(a0, a1 - 1);
    }
    if (r + 1 < rows) JoinRows(r, r + 1, cols, true);
    else JoinRows(r, 0, cols, false);
  }
  // Roots come first, so one pass in order points every run at its root.
  size_.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    parent_[i] = parent_[static_cast<std::size_t>(parent_[i])];
    size_[static_cast<std::size_t>(parent_[i])] += runs_[i].End - runs_[i].Start;
  }
}

TTrailFigures TTrailSurveyor::Figures(const TMarkedCells& marked) {
  TTrailFigures f;
  if (marked.Cols <= 0 || marked.Rows <= 0) return f;
  Group(marked);
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    f.Cells += runs_[i].End - runs_[i].Start;
    if (parent_[i] != static_cast<std::int32_t>(i)) continue;
    ++f.Trails;
    f.Largest = std::max<long long>(f.Largest, size_[i]);
  }
  return f;
}

const TTrailSurvey& TTrailSurveyor::Survey(const TMarkedCells& marked, long long totalChemical,
                                           const std::vector<int>& agentCells) {
  survey_ = {};
  survey_.TotalChemical = totalChemical;
  if (marked.Cols <= 0 || marked.Rows <= 0) return survey_;
  Group(marked);
  // Trails numbered in the order of their first run, which holds their
  // first cell.
  trailOf_.assign(runs_.size(), -1);
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    survey_.Cells += runs_[i].End - runs_[i].Start;
    if (parent_[i] != static_cast<std::int32_t>(i)) continue;
    trailOf_[i] = static_cast<std::int32_t>(survey_.Trails.size());
    survey_.Trails.push_back({size_[i], 0});
    survey_.Largest = std::max<long long>(survey_.Largest, size_[i]);
  }
  const long long cells = static_cast<long long>(marked.Cols) * marked.Rows;
  for (const int cell : agentCells) {
    if (cell < 0 || cell >= cells || !marked.Has(cell)) continue;
    const int row = cell / marked.Cols, column = cell % marked.Cols;
    // The run of the row that holds the column.
    const auto begin = runs_.begin() + rowStart_[static_cast<std::size_t>(row)];
    const auto end = runs_.begin() + rowStart_[static_cast<std::size_t>(row) + 1];
    const auto run = std::upper_bound(begin, end, column, [](int c, const TRun& r) { return c < r.End; });
    const std::int32_t trail = trailOf_[static_cast<std::size_t>(Find(static_cast<std::int32_t>(run - runs_.begin())))];
    ++survey_.Trails[static_cast<std::size_t>(trail)].Agents;
    ++survey_.AgentsOnTrails;
  }
  return survey_;
}

const TTrailSurvey& TTrailSurveyor::Survey(const std::vector<std::int32_t>& chemical, int cols, int rows,
                                           std::int32_t baseLevel, const std::vector<int>& agentCells) {
  const std::size_t n = static_cast<std::size_t>(std::max(cols, 0)) * static_cast<std::size_t>(std::max(rows, 0));
  if (cols <= 0 || rows <= 0 || chemical.size() < n) {
    survey_ = {};
    return survey_;
  }
  bits_.assign((n + 63) / 64, 0);
  long long total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    total += chemical[i];
    bits_[i >> 6] |= static_cast<std::uint64_t>(chemical[i] > baseLevel) << (i & 63);
  }
  return Survey(TMarkedCells{bits_.data(), cols, rows}, total, agentCells);
}

}  // namespace torvella::lab
