#include "trails.h"

#include <algorithm>
#include <array>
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
  if (marked.Cols <= 0 || marked.Rows <= 0) return {};
  const std::size_t words = (static_cast<std::size_t>(marked.Cols) * static_cast<std::size_t>(marked.Rows) + 63) / 64;
  const bool sameGrid = lastCols_ == marked.Cols && lastRows_ == marked.Rows;
  if (sameGrid && following_) {
    if (Follow(marked, words)) return lastFigures_;
  } else if (sameGrid && std::equal(lastBits_.begin(), lastBits_.end(), marked.Bits)) {
    // A grid too small to follow whose marked set stands still.
    return lastFigures_;
  }
  Regroup(marked, words);
  return lastFigures_;
}

namespace {

// The eight neighbours of a cell in turn around it: 0 above, 1 above
// right, 2 right, 3 below right, 4 below, 5 below left, 6 left, 7 above
// left. Two of them touch when they are next in turn, or when both lie
// beside the cell by a side (0, 2, 4, 6) and two apart, meeting at a
// corner.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

constexpr bool Touch(int p, int q) {
  const int d = (q - p + 8) % 8;
  return d == 1 || d == 7 || (p % 2 == 0 && (d == 2 || d == 6));
}

// The marked neighbours of a cell (a bit per place in turn) cut into arcs
// of neighbours that touch each other around it: a neighbour of each arc
// and how many there are.
struct TArcs {
  std::uint8_t Count = 0;
  std::uint8_t First[4] = {};
};

constexpr std::array<TArcs, 256> MakeArcs() {
  std::array<TArcs, 256> table{};
  for (unsigned around = 0; around < 256; ++around) {
    TArcs& a = table[around];
    int arc[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    for (int k = 0; k < 8; ++k) {
      if (!((around >> k) & 1u) || arc[k] >= 0) continue;
      int todo[8] = {}, n = 0;
      arc[k] = a.Count;
      todo[n++] = k;
      while (n > 0) {
        const int p = todo[--n];
        for (int q = 0; q < 8; ++q) {
          if (((around >> q) & 1u) && arc[q] < 0 && Touch(p, q)) {
            arc[q] = a.Count;
            todo[n++] = q;
          }
        }
      }
      a.First[a.Count++] = static_cast<std::uint8_t>(k);
    }
  }
  return table;
}

constexpr std::array<TArcs, 256> kArcs = MakeArcs();

}  // namespace

// The grid is at least 3 x 3 while following, so the eight neighbours are
// eight different cells, none of them the cell itself.
inline void TTrailSurveyor::Neighbours(std::int32_t x, std::int32_t y, std::int32_t* cells) const {
  const std::int32_t cols = lastCols_, rows = lastRows_;
  const std::int32_t left = x ? x - 1 : cols - 1, right = x + 1 < cols ? x + 1 : 0;
  const std::int32_t up = (y ? y - 1 : rows - 1) * cols, down = (y + 1 < rows ? y + 1 : 0) * cols, row = y * cols;
  cells[0] = up + x;
  cells[1] = up + right;
  cells[2] = row + right;
  cells[3] = down + right;
  cells[4] = down + x;
  cells[5] = down + left;
  cells[6] = row + left;
  cells[7] = up + left;
}

namespace {

struct TRing {
  std::int32_t X[3], Y[3];  // the columns and rows left of, at and right of a cell
};

inline TRing RingOf(std::int32_t x, std::int32_t y, std::int32_t cols, std::int32_t rows) {
  return {{x ? x - 1 : cols - 1, x, x + 1 < cols ? x + 1 : 0}, {y ? y - 1 : rows - 1, y, y + 1 < rows ? y + 1 : 0}};
}

}  // namespace

std::int32_t TTrailSurveyor::NewTrail() {
  ++lastFigures_.Trails;
  if (!unused_.empty()) {
    const std::int32_t t = unused_.back();
    unused_.pop_back();
    return t;
  }
  trailCells_.push_back(0);
  return static_cast<std::int32_t>(trailCells_.size()) - 1;
}

// Sets a trail's cells, keeping the count of trails of each size and the
// largest; a trail left without cells is gone and its number free. The
// largest only steps down past sizes no trail has, never further than it
// climbed before.
void TTrailSurveyor::Resize(std::int32_t trail, std::int32_t cells) {
  std::int32_t& had = trailCells_[static_cast<std::size_t>(trail)];
  if (had) --bySize_[static_cast<std::size_t>(had)];
  if (cells) ++bySize_[static_cast<std::size_t>(cells)];
  had = cells;
  long long& largest = lastFigures_.Largest;
  if (cells > largest) largest = cells;
  while (largest > 0 && bySize_[static_cast<std::size_t>(largest)] == 0) --largest;
  if (!cells) {
    unused_.push_back(trail);
    --lastFigures_.Trails;
  }
}

// Gives every cell of trail `was`, reached from `from`, the number `now`.
void TTrailSurveyor::Relabel(TPlace from, std::int32_t was, std::int32_t now) {
  const std::int32_t cols = lastCols_, rows = lastRows_;
  stack_.clear();
  label_[static_cast<std::size_t>(from.Y * cols + from.X)] = now;
  stack_.push_back(from);
  while (!stack_.empty()) {
    const TPlace p = stack_.back();
    stack_.pop_back();
    const TRing r = RingOf(p.X, p.Y, cols, rows);
    for (int k = 0; k < 8; ++k) {
      const TPlace q{r.X[kDx[k] + 1], r.Y[kDy[k] + 1]};
      const std::int32_t cell = q.Y * cols + q.X;
      if (Marked(cell) && label_[static_cast<std::size_t>(cell)] == was) {
        label_[static_cast<std::size_t>(cell)] = now;
        stack_.push_back(q);
      }
    }
  }
}

// A cell that joins the marked set: a trail of its own, or the largest
// trail around it grown by the cell and by every other trail around it,
// which takes its number.
void TTrailSurveyor::Arrive(std::int32_t x, std::int32_t y) {
  std::int32_t around[8];
  Neighbours(x, y, around);
  std::int32_t trails[8], from[8];
  int n = 0, best = -1;
  for (int k = 0; k < 8; ++k) {
    if (!Marked(around[k])) continue;
    const std::int32_t t = label_[static_cast<std::size_t>(around[k])];
    if (std::find(trails, trails + n, t) != trails + n) continue;
    if (best < 0 || trailCells_[static_cast<std::size_t>(t)] > trailCells_[static_cast<std::size_t>(trails[best])]) best = n;
    trails[n] = t;
    from[n++] = k;
  }
  ++lastFigures_.Cells;
  const std::size_t cell = static_cast<std::size_t>(y) * static_cast<std::size_t>(lastCols_) + static_cast<std::size_t>(x);
  if (n == 0) {
    const std::int32_t t = NewTrail();
    label_[cell] = t;
    Resize(t, 1);
    return;
  }
  const std::int32_t into = trails[best];
  label_[cell] = into;
  std::int32_t cells = 1;
  for (int i = 0; i < n; ++i) cells += trailCells_[static_cast<std::size_t>(trails[i])];
  Resize(into, cells);
  if (n == 1) return;
  const TRing r = RingOf(x, y, lastCols_, lastRows_);
  for (int i = 0; i < n; ++i) {
    if (i == best) continue;
    Relabel({r.X[kDx[from[i]] + 1], r.Y[kDy[from[i]] + 1]}, trails[i], into);
    Resize(trails[i], 0);
  }
}

// A cell that leaves the marked set (its bit already cleared): its trail
// loses it, or is gone with it, and may fall apart where the cell held it
// together.
void TTrailSurveyor::Leave(std::int32_t x, std::int32_t y) {
  std::int32_t around[8];
  Neighbours(x, y, around);
  unsigned ring = 0;
  for (int k = 0; k < 8; ++k) ring |= static_cast<unsigned>(Marked(around[k])) << k;
  const std::int32_t trail = label_[static_cast<std::size_t>(y) * static_cast<std::size_t>(lastCols_) + static_cast<std::size_t>(x)];
  --lastFigures_.Cells;
  Resize(trail, trailCells_[static_cast<std::size_t>(trail)] - 1);
  if (kArcs[ring].Count > 1) Split(x, y, trail, ring);
}

// The neighbours of a cell that left fall into arcs that do not touch
// around it; each arc may still reach the others the long way round, or
// be cut off. A search from every arc at once, a cell each in turn, stops
// when all have met, or when the arcs that met so far have run out of
// cells: those cells are a trail of their own. The work is about the
// size of the smaller side, however large the trail.
void TTrailSurveyor::Split(std::int32_t x, std::int32_t y, std::int32_t trail, unsigned ring) {
  const std::int32_t cols = lastCols_, rows = lastRows_;
  const TArcs& arcs = kArcs[ring];
  const int n = arcs.Count;
  if (stamp_ > ~std::uint32_t{0} - 8) {
    std::fill(seen_.begin(), seen_.end(), 0);
    stamp_ = 0;
  }
  stamp_ += 4;  // a fresh tag for each side; 0 is never one
  const TRing c = RingOf(x, y, cols, rows);
  int group[4] = {0, 1, 2, 3};  // the side each side has met, by the lowest number
  std::size_t head[4] = {};
  bool cut[4] = {};
  for (int i = 0; i < n; ++i) {
    const int k = arcs.First[i];
    const TPlace p{c.X[kDx[k] + 1], c.Y[kDy[k] + 1]};
    side_[i].clear();
    side_[i].push_back(p);
    seen_[static_cast<std::size_t>(p.Y * cols + p.X)] = stamp_ + static_cast<std::uint32_t>(i);
  }
  auto root = [&group](int i) {
    while (group[i] != i) i = group[i];
    return i;
  };
  int apart = n;  // groups of sides not yet met nor cut off
  for (;;) {
    for (int i = 0; i < n; ++i) {
      if (cut[i] || head[i] == side_[i].size()) continue;
      const TPlace p = side_[i][head[i]++];
      const TRing r = RingOf(p.X, p.Y, cols, rows);
      for (int k = 0; k < 8; ++k) {
        const TPlace q{r.X[kDx[k] + 1], r.Y[kDy[k] + 1]};
        const std::int32_t cell = q.Y * cols + q.X;
        if (!Marked(cell)) continue;
        const std::uint32_t tag = seen_[static_cast<std::size_t>(cell)] - stamp_;
        if (tag >= 4) {
          seen_[static_cast<std::size_t>(cell)] = stamp_ + static_cast<std::uint32_t>(i);
          side_[i].push_back(q);
          continue;
        }
        const int a = root(static_cast<int>(tag)), b = root(i);
        if (a == b) continue;
        group[std::max(a, b)] = std::min(a, b);
        if (--apart == 1) return;
      }
    }
    // A group whose every side has run out is cut off.
    for (int g = 0; g < n; ++g) {
      if (cut[g] || group[g] != g) continue;
      bool out = true;
      for (int i = 0; i < n; ++i) out = out && (root(i) != g || head[i] == side_[i].size());
      if (!out) continue;
      const std::int32_t t = NewTrail();
      std::int32_t cells = 0;
      for (int i = 0; i < n; ++i) {
        if (root(i) != g) continue;
        cut[i] = true;
        cells += static_cast<std::int32_t>(side_[i].size());
        for (const TPlace& p : side_[i]) label_[static_cast<std::size_t>(p.Y * cols + p.X)] = t;
      }
      Resize(trail, trailCells_[static_cast<std::size_t>(trail)] - cells);
      Resize(t, cells);
      if (--apart == 1) return;
    }
  }
}

// Brings the marked set, the labels and the figures from the last field to
// this one, a changed cell at a time: first every cell that left, then
// every cell that joined, each on the field the ones before it left, so
// that each change is exact on its own. Declines (changing nothing) when
// so many cells changed that grouping afresh costs less.
bool TTrailSurveyor::Follow(const TMarkedCells& marked, std::size_t words) {
  const std::uint64_t* now = marked.Bits;
  std::uint64_t* was = lastBits_.data();
  changed_.clear();
  long long changes = 0;
  for (std::size_t w = 0; w < words; ++w) {
    const std::uint64_t d = was[w] ^ now[w];
    if (!d) continue;
    changed_.push_back(w);
    changes += std::popcount(d);
  }
  if (changes == 0) return true;
  if (changes > lastFigures_.Cells / 2 + 64) return false;
  const std::int32_t cols = marked.Cols;
  for (const bool leaving : {true, false}) {
    for (const std::size_t w : changed_) {
      std::uint64_t bits = leaving ? was[w] & ~now[w] : now[w] & ~was[w];
      if (!bits) continue;
      // The place of the word's first cell, then of each changed one after it.
      const std::size_t first = 64 * w;
      std::int32_t y = static_cast<std::int32_t>(first / static_cast<std::size_t>(cols));
      std::int32_t x = static_cast<std::int32_t>(first - static_cast<std::size_t>(y) * static_cast<std::size_t>(cols));
      int at = 0;
      while (bits) {
        const int b = std::countr_zero(bits);
        bits &= bits - 1;
        x += b - at;
        at = b;
        while (x >= cols) {
          x -= cols;
          ++y;
        }
        if (leaving) {
          was[w] &= ~(std::uint64_t{1} << b);
          Leave(x, y);
        } else {
          was[w] |= std::uint64_t{1} << b;
          Arrive(x, y);
        }
      }
    }
  }
  return true;
}

// Groups the field afresh and numbers every marked cell with its trail,
// from the grouping's runs.
void TTrailSurveyor::Regroup(const TMarkedCells& marked, std::size_t words) {
  Group(marked);
  lastBits_.assign(marked.Bits, marked.Bits + words);
  lastCols_ = marked.Cols;
  lastRows_ = marked.Rows;
  lastFigures_ = {cells_, trails_, largest_};
  // A grid narrower or lower than 3 has cells that are their own
  // neighbours, or neighbours twice; it is small enough to group afresh.
  following_ = marked.Cols >= 3 && marked.Rows >= 3;
  if (!following_) return;
  const std::size_t cells = static_cast<std::size_t>(marked.Cols) * static_cast<std::size_t>(marked.Rows);
  if (bySize_.size() != cells + 1) {
    bySize_.assign(cells + 1, 0);
    seen_.assign(cells, 0);
    stamp_ = 0;
  } else {
    for (const std::int32_t c : trailCells_) bySize_[static_cast<std::size_t>(c)] -= c != 0;
  }
  label_.resize(cells);
  trailCells_.clear();
  unused_.clear();
  trailOf_.resize(runs_);
  for (int r = 0; r < marked.Rows; ++r) {
    std::int32_t* row = label_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(marked.Cols);
    for (std::int32_t i = rowStart_[static_cast<std::size_t>(r)]; i < rowStart_[static_cast<std::size_t>(r) + 1]; ++i) {
      const std::int32_t root = parent_[static_cast<std::size_t>(i)];
      if (root == i) {
        trailOf_[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(trailCells_.size());
        trailCells_.push_back(size_[static_cast<std::size_t>(i)]);
        ++bySize_[static_cast<std::size_t>(size_[static_cast<std::size_t>(i)])];
      }
      std::fill(row + runStart_[static_cast<std::size_t>(i)], row + runEnd_[static_cast<std::size_t>(i)],
                trailOf_[static_cast<std::size_t>(root)]);
    }
  }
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
