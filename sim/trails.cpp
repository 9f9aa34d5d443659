#include "trails.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace torvella::sim {

TTrailCount CountTrails(const std::vector<std::int32_t>& chemical, int cols, int rows, std::int32_t baseLevel) {
  TTrailSurveyor surveyor;
  const TTrailSurvey& s = surveyor.Survey(chemical, cols, rows, baseLevel, {});
  return {s.Cells, static_cast<long long>(s.Trails.size())};
}

std::int32_t TTrailSurveyor::Find(std::int32_t run) {
  while (parent_[static_cast<std::size_t>(run)] != run) {
    auto& p = parent_[static_cast<std::size_t>(run)];
    p = parent_[static_cast<std::size_t>(p)];  // path halving
    run = p;
  }
  return run;
}

void TTrailSurveyor::Join(std::int32_t a, std::int32_t b) {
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
void TTrailSurveyor::JoinRows(int upper, int lower, int cols) {
  const std::int32_t a0 = rowStart_[static_cast<std::size_t>(upper)], a1 = rowStart_[static_cast<std::size_t>(upper) + 1];
  const std::int32_t b0 = rowStart_[static_cast<std::size_t>(lower)], b1 = rowStart_[static_cast<std::size_t>(lower) + 1];
  if (a0 == a1 || b0 == b1) return;
  std::int32_t i = a0, j = b0;
  while (i < a1 && j < b1) {
    const TRun a = runs_[static_cast<std::size_t>(i)], b = runs_[static_cast<std::size_t>(j)];
    if (a.Start - 1 < b.End && b.Start < a.End + 1) Join(i, j);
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
    JoinRows(r, r + 1 < rows ? r + 1 : 0, cols);
  }
  size_.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) size_[static_cast<std::size_t>(Find(static_cast<std::int32_t>(i)))] += runs_[i].End - runs_[i].Start;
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

namespace {

// The eight neighbours in ring order: N, NE, E, SE, S, SW, W, NW.
constexpr int kRingDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kRingDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// For each set of marked neighbours (bit i: ring position i), how the
// marked ones group among themselves, the cell in the middle left out:
// two ring neighbours always touch, and two side neighbours (N and E, E
// and S, ...) touch across the corner between them. Group[m][i] numbers
// position i's group from 0; Groups[m] counts them.
struct TRingTable {
  std::uint8_t Groups[256] = {};
  std::int8_t Group[256][8] = {};
  TRingTable() {
    for (int m = 0; m < 256; ++m) {
      int parent[8];
      for (int i = 0; i < 8; ++i) parent[i] = i;
      const auto find = [&](int i) {
        while (parent[i] != i) i = parent[i];
        return i;
      };
      const auto join = [&](int a, int b) {
        if ((m >> a & 1) && (m >> b & 1)) parent[find(a)] = find(b);
      };
      for (int i = 0; i < 8; ++i) {
        join(i, (i + 1) % 8);
        if (i % 2 == 0) join(i, (i + 2) % 8);
      }
      int number[8];
      for (int i = 0; i < 8; ++i) number[i] = -1;
      for (int i = 0; i < 8; ++i) {
        Group[m][i] = -1;
        if (!(m >> i & 1)) continue;
        int& g = number[find(i)];
        if (g < 0) g = Groups[m]++;
        Group[m][i] = static_cast<std::int8_t>(g);
      }
    }
  }
};

const TRingTable gRing;

}  // namespace

void TTrailTracker::Ring(int cell, int out[8]) const {
  const int x = cell % cols_, y = cell / cols_;
  if (x > 0 && x < cols_ - 1 && y > 0 && y < rows_ - 1) {
    for (int i = 0; i < 8; ++i) out[i] = cell + kRingDy[i] * cols_ + kRingDx[i];
    return;
  }
  for (int i = 0; i < 8; ++i) {
    int nx = x + kRingDx[i], ny = y + kRingDy[i];
    nx += nx < 0 ? cols_ : nx >= cols_ ? -cols_ : 0;
    ny += ny < 0 ? rows_ : ny >= rows_ ? -rows_ : 0;
    out[i] = ny * cols_ + nx;
  }
}

int TTrailTracker::RingMask(const int ring[8]) const {
  int m = 0;
  for (int i = 0; i < 8; ++i) m |= static_cast<int>(Has(ring[i])) << i;
  return m;
}

std::int32_t TTrailTracker::NewLabel() {
  ++trails_;
  if (!free_.empty()) {
    const std::int32_t l = free_.back();
    free_.pop_back();
    return l;
  }
  size_.push_back(0);
  return static_cast<std::int32_t>(size_.size() - 1);
}

void TTrailTracker::Rebuild(const TMarkedCells& marked) {
  cols_ = marked.Cols;
  rows_ = marked.Rows;
  const std::size_t n = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
  have_.assign(marked.Bits, marked.Bits + (n + 63) / 64);
  label_.assign(n, -1);
  size_.clear();
  free_.clear();
  seen_.assign(n, 0);
  round_ = 0;
  cells_ = trails_ = 0;
  int ring[8];
  for (std::size_t w = 0; w < have_.size(); ++w) {
    for (std::uint64_t bits = have_[w]; bits; bits &= bits - 1) {
      const int start = static_cast<int>(64 * w) + __builtin_ctzll(bits);
      ++cells_;
      if (label_[static_cast<std::size_t>(start)] >= 0) continue;
      const std::int32_t l = NewLabel();
      label_[static_cast<std::size_t>(start)] = l;
      todo_.assign(1, start);
      while (!todo_.empty()) {
        const int c = todo_.back();
        todo_.pop_back();
        ++size_[static_cast<std::size_t>(l)];
        Ring(c, ring);
        for (const int nb : ring) {
          if (Has(nb) && label_[static_cast<std::size_t>(nb)] < 0) {
            label_[static_cast<std::size_t>(nb)] = l;
            todo_.push_back(nb);
          }
        }
      }
    }
  }
  tracking_ = true;
}

// Every cell of the trail labelled `from` that holds `cell` takes label
// `to`.
void TTrailTracker::Relabel(int cell, std::int32_t to) {
  const std::int32_t from = label_[static_cast<std::size_t>(cell)];
  label_[static_cast<std::size_t>(cell)] = to;
  todo_.assign(1, cell);
  int ring[8];
  while (!todo_.empty()) {
    const int c = todo_.back();
    todo_.pop_back();
    Ring(c, ring);
    for (const int nb : ring) {
      if (label_[static_cast<std::size_t>(nb)] == from) {
        label_[static_cast<std::size_t>(nb)] = to;
        todo_.push_back(nb);
      }
    }
  }
  size_[static_cast<std::size_t>(to)] += size_[static_cast<std::size_t>(from)];
  size_[static_cast<std::size_t>(from)] = 0;
  free_.push_back(from);
  --trails_;
}

void TTrailTracker::Add(int cell) {
  have_[static_cast<unsigned>(cell) >> 6] |= std::uint64_t{1} << (cell & 63);
  ++cells_;
  int ring[8];
  Ring(cell, ring);
  // The largest trail it touches takes it and the others.
  std::int32_t into = -1;
  for (const int nb : ring) {
    const std::int32_t l = label_[static_cast<std::size_t>(nb)];
    if (l >= 0 && (into < 0 || size_[static_cast<std::size_t>(l)] > size_[static_cast<std::size_t>(into)])) into = l;
  }
  if (into < 0) into = NewLabel();
  label_[static_cast<std::size_t>(cell)] = into;
  ++size_[static_cast<std::size_t>(into)];
  for (const int nb : ring) {
    const std::int32_t l = label_[static_cast<std::size_t>(nb)];
    if (l >= 0 && l != into) Relabel(nb, into);
  }
}

void TTrailTracker::Remove(int cell) {
  have_[static_cast<unsigned>(cell) >> 6] &= ~(std::uint64_t{1} << (cell & 63));
  --cells_;
  const std::int32_t l = label_[static_cast<std::size_t>(cell)];
  label_[static_cast<std::size_t>(cell)] = -1;
  if (--size_[static_cast<std::size_t>(l)] == 0) {
    free_.push_back(l);
    --trails_;
    return;
  }
  int ring[8];
  Ring(cell, ring);
  const int m = RingMask(ring);
  if (gRing.Groups[m] <= 1) return;  // every path through the cell goes round it
  int starts[4], count = 0;
  for (int i = 0; i < 8; ++i) {
    if (gRing.Group[m][i] == count) starts[count++] = ring[i];
  }
  Split(l, starts, count);
}

// The searches start one from each group of the removed cell's marked
// neighbours and take one cell each in turn. Two that meet are one search
// from then on; one that runs out of cells before meeting any other has
// found a whole trail. Once at most one search has cells left, the trails
// found take new labels and the rest keeps the old one.
void TTrailTracker::Split(std::int32_t label, const int* starts, int count) {
  if (++round_ >= (1u << 30)) {
    std::fill(seen_.begin(), seen_.end(), 0);
    round_ = 1;
  }
  int joined[4];
  const auto root = [&](int s) {
    while (joined[s] != s) s = joined[s];
    return s;
  };
  std::size_t head[4] = {};
  for (int s = 0; s < count; ++s) {
    joined[s] = s;
    queue_[s].assign(1, starts[s]);
    seen_[static_cast<std::size_t>(starts[s])] = round_ << 2 | static_cast<std::uint32_t>(s);
  }
  int ring[8];
  while (true) {
    // Groups of searches still going, and groups in all.
    int going = 0, groups = 0;
    bool counted[4] = {};
    bool active[4] = {};
    for (int s = 0; s < count; ++s) {
      const int r = root(s);
      if (!counted[r]) {
        counted[r] = true;
        ++groups;
      }
      if (head[s] < queue_[s].size()) active[r] = true;
    }
    for (int s = 0; s < count; ++s) going += active[s];
    if (groups == 1 || going <= 1) break;
    for (int s = 0; s < count; ++s) {
      if (head[s] >= queue_[s].size()) continue;
      const int c = queue_[s][head[s]++];
      Ring(c, ring);
      for (const int nb : ring) {
        if (!Has(nb)) continue;
        std::uint32_t& seen = seen_[static_cast<std::size_t>(nb)];
        if (seen >> 2 == round_) {
          const int a = root(s), b = root(static_cast<int>(seen & 3));
          if (a != b) joined[std::max(a, b)] = std::min(a, b);
          continue;
        }
        seen = round_ << 2 | static_cast<std::uint32_t>(s);
        queue_[s].push_back(nb);
      }
    }
  }
  // The group that keeps the label: the one still going, else the largest.
  long long groupCells[4] = {};
  bool going[4] = {};
  for (int s = 0; s < count; ++s) {
    groupCells[root(s)] += static_cast<long long>(queue_[s].size());
    if (head[s] < queue_[s].size()) going[root(s)] = true;
  }
  int keep = root(0);
  for (int s = 0; s < count; ++s) {
    const int r = root(s);
    if (going[r] || (!going[keep] && groupCells[r] > groupCells[keep])) keep = r;
  }
  for (int r = 0; r < count; ++r) {
    if (root(r) != r || r == keep) continue;
    const std::int32_t l = NewLabel();
    for (int s = 0; s < count; ++s) {
      if (root(s) != r) continue;
      for (const int c : queue_[s]) label_[static_cast<std::size_t>(c)] = l;
      size_[static_cast<std::size_t>(l)] += static_cast<long long>(queue_[s].size());
    }
    size_[static_cast<std::size_t>(label)] -= size_[static_cast<std::size_t>(l)];
  }
}

TTrailFigures TTrailTracker::Figures(const TMarkedCells& marked) {
  if (marked.Cols < 3 || marked.Rows < 3) return fresh_.Figures(marked);
  const std::size_t n = static_cast<std::size_t>(marked.Cols) * static_cast<std::size_t>(marked.Rows);
  const std::size_t words = (n + 63) / 64;
  bool rebuild = !tracking_ || marked.Cols != cols_ || marked.Rows != rows_;
  if (!rebuild) {
    std::size_t changed = 0;
    for (std::size_t w = 0; w < words; ++w) changed += static_cast<std::size_t>(std::popcount(have_[w] ^ marked.Bits[w]));
    rebuild = changed > n / 16;  // grouping afresh is cheaper
  }
  if (rebuild) {
    Rebuild(marked);
  } else {
    // Leaving first, then joining: each change keeps the labels those of
    // the trails of the set as it stands.
    for (std::size_t w = 0; w < words; ++w) {
      for (std::uint64_t gone = have_[w] & ~marked.Bits[w]; gone; gone &= gone - 1) {
        Remove(static_cast<int>(64 * w) + __builtin_ctzll(gone));
      }
    }
    for (std::size_t w = 0; w < words; ++w) {
      for (std::uint64_t come = marked.Bits[w] & ~have_[w]; come; come &= come - 1) {
        Add(static_cast<int>(64 * w) + __builtin_ctzll(come));
      }
    }
  }
  TTrailFigures f;
  f.Cells = cells_;
  f.Trails = trails_;
  for (const long long s : size_) f.Largest = std::max(f.Largest, s);
  return f;
}

}  // namespace torvella::sim
