#include "trails.h"

#include <algorithm>
#include <bit>
#include <cstddef>

// The grouping counts bits at every run. x86-64 processors of the last
// decade count them in one instruction (and work eight sizes at once), but
// x86-64 does not promise it, so the grouping is built twice, for those
// processors and for any, and the one the machine can run is chosen when
// the program loads. Integer work only: both give the same figures.
#if defined(__x86_64__) && defined(__GNUC__)
#define TORVELLA_COUNTS_BITS __attribute__((target_clones("arch=x86-64-v3", "default")))
#define TORVELLA_INLINE_FOR_COUNTING __attribute__((always_inline))
#else
#define TORVELLA_COUNTS_BITS
#define TORVELLA_INLINE_FOR_COUNTING
#endif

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

namespace {

// Writes base plus the position of every set bit of bits, lowest first,
// from out on, and returns how many there are. Eight are written whatever
// the count (the buffer has room past its end), so that a word of a few
// runs, the usual one, costs no loop whose end a branch predictor has to
// guess.
TORVELLA_INLINE_FOR_COUNTING inline int Flatten(std::int32_t* out, std::uint64_t bits, std::int32_t base) {
  const int n = std::popcount(bits);
  // The top bit added makes the count defined, and branch-free, once the
  // bits run out; it changes nothing before (it is the highest there is).
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    out[k] = base + __builtin_ctzll(bits | kTop);
    bits &= bits - 1;
  }
  for (int k = 8; k < n; ++k) {
    out[k] = base + __builtin_ctzll(bits | kTop);
    bits &= bits - 1;
  }
  return n;
}

constexpr std::size_t kSlack = 8;

}  // namespace

// Run j of the lower row touches the runs of the upper row that start no
// later than one past its last column and end no earlier than one before
// its first. Counting the upper row's run starts up to that column, from
// its bits, gives the last such run straight away; the ones before it
// touch as long as they reach back far enough, and in thin trails there
// is rarely a second. Each lower run is looked up on its own, so the
// lookups of neighbouring runs overlap in the processor rather than wait
// on each other.
TORVELLA_INLINE_FOR_COUNTING inline void TTrailSurveyor::JoinRows(int upper, int lower, const std::uint64_t* upperStarts, const std::int32_t* upperRank,
                              int cols, bool lowerFresh) {
  const std::int32_t a0 = rowStart_[static_cast<std::size_t>(upper)], a1 = rowStart_[static_cast<std::size_t>(upper) + 1];
  const std::int32_t b0 = rowStart_[static_cast<std::size_t>(lower)], b1 = rowStart_[static_cast<std::size_t>(lower) + 1];
  if (a0 == a1 || b0 == b1) return;
  const std::int32_t* start = runStart_.data();
  const std::int32_t* end = runEnd_.data();
  for (std::int32_t j = b0; j < b1; ++j) {
    const std::int32_t first = start[j];
    const int reach = std::min(end[j], cols - 1);
    const std::size_t w = static_cast<std::size_t>(reach) >> 6;
    std::int32_t u = a0 + upperRank[w] +
                     std::popcount(upperStarts[w] & (~std::uint64_t{0} >> (63 - (reach & 63)))) - 1;
    // A lower run not yet joined to anything (the lower row comes right
    // after the upper one) simply takes the parent of the first run it
    // touches, which comes before it as every parent does. Chosen without
    // a branch: whether a run continues one above is a coin toss to the
    // processor.
    if (lowerFresh) {
      const std::size_t above = static_cast<std::size_t>(std::max(u, 0));
      const std::int32_t touches = (u >= a0) & (end[above] >= first);
      const std::int32_t mask = -touches;  // all ones when it touches
      parent_[static_cast<std::size_t>(j)] = (parent_[above] & mask) | (j & ~mask);
      u -= touches;
    }
    for (; u >= a0 && end[u] >= first; --u) Join(u, j);
  }
}

// Across the left-right edge only a run at column 0 and one ending at the
// last column can touch.
TORVELLA_INLINE_FOR_COUNTING inline void TTrailSurveyor::JoinAcrossEdge(int upper, int lower, int cols) {
  const std::int32_t a0 = rowStart_[static_cast<std::size_t>(upper)], a1 = rowStart_[static_cast<std::size_t>(upper) + 1];
  const std::int32_t b0 = rowStart_[static_cast<std::size_t>(lower)], b1 = rowStart_[static_cast<std::size_t>(lower) + 1];
  if (a0 == a1 || b0 == b1) return;
  if (runStart_[static_cast<std::size_t>(a0)] == 0 && runEnd_[static_cast<std::size_t>(b1) - 1] == cols) Join(a0, b1 - 1);
  if (runEnd_[static_cast<std::size_t>(a1) - 1] == cols && runStart_[static_cast<std::size_t>(b0)] == 0) Join(a1 - 1, b0);
}

TORVELLA_COUNTS_BITS void TTrailSurveyor::Group(const TMarkedCells& marked) {
  const int cols = marked.Cols, rows = marked.Rows;
  rowStart_.assign(static_cast<std::size_t>(rows) + 1, 0);
  const std::size_t words = (static_cast<std::size_t>(cols) + 63) / 64;
  const std::size_t storeWords = (static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) + 63) / 64;
  const std::uint64_t lastMask = cols % 64 ? (std::uint64_t{1} << (cols % 64)) - 1 : ~std::uint64_t{0};
  // A row holds at most one run in two columns.
  const std::size_t rowMost = (static_cast<std::size_t>(cols) + 1) / 2 + kSlack;
  row_.resize(words + 1);
  row_[words] = 0;
  for (auto& s : starts_) s.resize(words);
  for (auto& r : rank_) r.resize(words);
  std::size_t n = 0;  // runs so far
  for (int r = 0; r < rows; ++r) {
    rowStart_[static_cast<std::size_t>(r)] = static_cast<std::int32_t>(n);
    // The row's bits, shifted so that bit 0 of row_[0] is its column 0.
    const std::size_t first = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols);
    std::uint64_t any = 0;
    for (std::size_t k = 0; k < words; ++k) {
      const std::size_t bit = first + 64 * k;
      const std::size_t w = bit >> 6;
      const unsigned shift = bit & 63;
      std::uint64_t v = marked.Bits[w] >> shift;
      if (shift && w + 1 < storeWords) v |= marked.Bits[w + 1] << (64 - shift);
      row_[k] = v;
    }
    row_[words - 1] &= lastMask;
    for (std::size_t k = 0; k < words; ++k) any |= row_[k];
    if (!any) continue;
    if (runStart_.size() < n + rowMost) {
      const std::size_t grown = std::max(2 * runStart_.size(), n + rowMost);
      runStart_.resize(grown);
      runEnd_.resize(grown);
      parent_.resize(grown);
    }
    // Runs from where the bits switch on and off: the starts and the ends
    // of a row come in pairs, in order, though a run may span words.
    std::uint64_t* starts = starts_[r & 1].data();
    std::int32_t* rank = rank_[r & 1].data();
    std::size_t opened = n, closed = n;
    std::uint64_t carry = 0;  // the last column of the previous word is marked
    for (std::size_t k = 0; k < words; ++k) {
      const std::uint64_t v = row_[k];
      const std::uint64_t s = v & ~((v << 1) | carry);
      const std::uint64_t e = v & ~((v >> 1) | (row_[k + 1] << 63));
      carry = v >> 63;
      starts[k] = s;
      rank[k] = static_cast<std::int32_t>(opened - n);
      opened += static_cast<std::size_t>(Flatten(runStart_.data() + opened, s, static_cast<std::int32_t>(64 * k)));
      closed += static_cast<std::size_t>(Flatten(runEnd_.data() + closed, e, static_cast<std::int32_t>(64 * k) + 1));
    }
    const std::size_t fresh = n;
    n = opened;
    rowStart_[static_cast<std::size_t>(r) + 1] = static_cast<std::int32_t>(n);
    // Below a row with runs every run gets its parent as it is joined to
    // the runs above; the others start as their own roots.
    if (r > 0 && rowStart_[static_cast<std::size_t>(r) - 1] < rowStart_[static_cast<std::size_t>(r)]) {
      JoinRows(r - 1, r, starts_[(r - 1) & 1].data(), rank_[(r - 1) & 1].data(), cols, true);
      JoinAcrossEdge(r - 1, r, cols);
    } else {
      for (std::size_t i = fresh; i < n; ++i) parent_[i] = static_cast<std::int32_t>(i);
    }
    // The row's own first and last runs, across the left-right edge.
    const std::int32_t a0 = rowStart_[static_cast<std::size_t>(r)], a1 = static_cast<std::int32_t>(n);
    if (a1 - a0 >= 2 && runStart_[static_cast<std::size_t>(a0)] == 0 && runEnd_[static_cast<std::size_t>(a1) - 1] == cols) {
      Join(a0, a1 - 1);
    }
  }
  rowStart_[static_cast<std::size_t>(rows)] = static_cast<std::int32_t>(n);
  // The last row touches the first across the top-bottom edge; the first
  // row's runs have been joined already, so they are not fresh.
  JoinRows(rows - 1, 0, starts_[(rows - 1) & 1].data(), rank_[(rows - 1) & 1].data(), cols, false);
  JoinAcrossEdge(rows - 1, 0, cols);

  // Roots come first, so one pass in order points every run at its root
  // and adds its cells to the root's.
  // Neighbouring runs often share a root (always, in a world of one big
  // trail), and adding each to the root's size in memory would make every
  // addition wait for the one before: the cells are summed while the root
  // stays the same and added when it changes, the additions that are not
  // due going to eight spare entries in turn.
  if (size_.size() < n + kSlack) size_.resize(std::max(runStart_.size(), n + kSlack));
  runs_ = n;
  cells_ = 0;
  trails_ = 0;
  std::int32_t current = 0, sum = 0, largest = 0;
  std::fill_n(size_.begin() + static_cast<std::ptrdiff_t>(n), kSlack, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t root = parent_[static_cast<std::size_t>(parent_[i])];
    parent_[i] = root;
    const std::int32_t cells = runEnd_[i] - runStart_[i];
    size_[i] = 0;
    // All ones when the root changes; masks rather than choices, as the
    // compiler would otherwise branch on the change.
    const std::int64_t changed = -static_cast<std::int64_t>(root != current);
    const auto spare = static_cast<std::int64_t>(n + (i & 7));
    std::int32_t& to = size_[static_cast<std::size_t>((current & changed) | (spare & ~changed))];
    to += sum & static_cast<std::int32_t>(changed);
    // A root's last addition leaves its whole size, and none is larger.
    largest = std::max(largest, to);
    sum = cells + (sum & ~static_cast<std::int32_t>(changed));
    current = root;
    cells_ += cells;
    trails_ += root == static_cast<std::int32_t>(i);
  }
  size_[static_cast<std::size_t>(current)] += sum;
  largest_ = n ? std::max(largest, size_[static_cast<std::size_t>(current)]) : 0;
}

TTrailFigures TTrailSurveyor::Figures(const TMarkedCells& marked) {
  TTrailFigures f;
  if (marked.Cols <= 0 || marked.Rows <= 0) return f;
  // A world whose marked set stands still (no agents, or all of them
  // walking on marked cells while nothing fades out) is not grouped again.
  const std::size_t words = (static_cast<std::size_t>(marked.Cols) * static_cast<std::size_t>(marked.Rows) + 63) / 64;
  if (lastCols_ == marked.Cols && lastRows_ == marked.Rows &&
      std::equal(lastBits_.begin(), lastBits_.end(), marked.Bits)) {
    return lastFigures_;
  }
  Group(marked);
  f.Cells = cells_;
  f.Trails = trails_;
  f.Largest = largest_;
  lastBits_.assign(marked.Bits, marked.Bits + words);
  lastCols_ = marked.Cols;
  lastRows_ = marked.Rows;
  lastFigures_ = f;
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
  survey_.Cells = cells_;
  trailOf_.assign(runs_, -1);
  for (std::size_t i = 0; i < runs_; ++i) {
    if (parent_[i] != static_cast<std::int32_t>(i)) continue;
    trailOf_[i] = static_cast<std::int32_t>(survey_.Trails.size());
    survey_.Trails.push_back({size_[i], 0});
    survey_.Largest = std::max<long long>(survey_.Largest, size_[i]);
  }
  const long long cells = static_cast<long long>(marked.Cols) * marked.Rows;
  for (const int cell : agentCells) {
    if (cell < 0 || cell >= cells || !marked.Has(cell)) continue;
    const int row = cell / marked.Cols, column = cell % marked.Cols;
    // The run of the row that holds the column: the first that ends past it.
    const auto begin = runEnd_.begin() + rowStart_[static_cast<std::size_t>(row)];
    const auto end = runEnd_.begin() + rowStart_[static_cast<std::size_t>(row) + 1];
    const auto run = std::upper_bound(begin, end, column);
    const std::int32_t trail = trailOf_[static_cast<std::size_t>(parent_[static_cast<std::size_t>(run - runEnd_.begin())])];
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
