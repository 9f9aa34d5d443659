#include "trails.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <limits>
#include <span>
#include <utility>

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

namespace {

// Following goes on while its work over recent steps, in cells changed
// and tiles searched and renumbered, stays below the runs of a grouping
// divided by this; otherwise the surveyor groups afresh for kRest steps.
// (A tile visit costs about what a run costs to group, and a cell changed
// a little more.)
constexpr long long kRunsPerWork = 2;
constexpr int kRest = 32;
// Up to this many cells the trail numbers of a grid (4 bytes a cell) stay
// in the processor's caches from one step to the next.
constexpr std::size_t kCellsInCache = 16384;
// Numbers merged away that following may leave over the marked cells,
// past their number, before a grouping renumbers them.
constexpr long long kStranded = 4096;

}  // namespace

TTrailFigures TTrailSurveyor::Figures(const TMarkedCells& marked) {
  if (marked.Cols <= 0 || marked.Rows <= 0) return {};
  const std::size_t words = (static_cast<std::size_t>(marked.Cols) * static_cast<std::size_t>(marked.Rows) + 63) / 64;
  const bool sameGrid = lastCols_ == marked.Cols && lastRows_ == marked.Rows;
  // Numbers merged away stay in use until a grouping renumbers the cells;
  // one every so many merges keeps them few.
  if (sameGrid && following_ && stranded_ <= lastFigures_.Cells + kStranded) {
    work_ = 0;
    if (Follow(marked, words)) {
      workAverage_ += work_ - workAverage_ / 8;
      if (workAverage_ * kRunsPerWork > 8 * runsAtGrouping_) {
        following_ = false;
        resting_ = kRest;
        // On its return following gets a step or two to show it pays again.
        workAverage_ = 8 * runsAtGrouping_ / kRunsPerWork;
      }
      return lastFigures_;
    }
  } else if (sameGrid && std::equal(marked.Bits, marked.Bits + words, lastBits_.begin())) {
    // A marked set that stands still, on a grid not being followed.
    return lastFigures_;
  }
  Regroup(marked, words, resting_ == 0);
  if (resting_ > 0) --resting_;
  return lastFigures_;
}

namespace {

// The neighbours of a cell are read as a block of 3 x 3 bits, row by row
// from the one above, the cell itself bit 4. Two neighbours touch when
// they lie within one row and one column of each other.
constexpr unsigned kCentre = 1u << 4;

constexpr bool Touch(int p, int q) {
  const int dx = p % 3 - q % 3, dy = p / 3 - q / 3;
  return p != q && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
}

// The marked neighbours of a cell cut into arcs of neighbours that touch
// each other around it: how many there are, and a neighbour of each.
struct TArcs {
  std::uint8_t Count = 0;
  std::uint8_t First[4] = {};
};

constexpr std::array<TArcs, 512> MakeArcs() {
  std::array<TArcs, 512> table{};
  for (unsigned block = 0; block < 512; ++block) {
    const unsigned around = block & ~kCentre;
    TArcs& a = table[block];
    bool done[9] = {};
    for (int k = 0; k < 9; ++k) {
      if (!((around >> k) & 1u) || done[k]) continue;
      int todo[9] = {}, n = 0;
      done[k] = true;
      todo[n++] = k;
      while (n > 0) {
        const int p = todo[--n];
        for (int q = 0; q < 9; ++q) {
          if (((around >> q) & 1u) && !done[q] && Touch(p, q)) {
            done[q] = true;
            todo[n++] = q;
          }
        }
      }
      a.First[a.Count++] = static_cast<std::uint8_t>(k);
    }
  }
  return table;
}

constexpr std::array<TArcs, 512> kArcs = MakeArcs();

inline unsigned BitAt(const std::uint64_t* bits, std::size_t i) { return (bits[i >> 6] >> (i & 63)) & 1u; }

// The bits of columns x - 1, x and x + 1 of the row that starts at cell
// `row`, lowest first. Inside the grid they are three bits in a row, read
// with one shift across two words (the bit sets keep a spare word at
// their end); at the left and right edges they wrap.
inline unsigned Three(const std::uint64_t* bits, std::size_t row, std::int32_t x, std::int32_t cols) {
  if (x > 0 && x + 1 < cols) {
    const std::size_t b = row + static_cast<std::size_t>(x) - 1, w = b >> 6;
    const unsigned s = b & 63;
    return static_cast<unsigned>(((bits[w] >> s) | ((bits[w + 1] << 1) << (63 - s))) & 7u);
  }
  const std::size_t left = static_cast<std::size_t>(x ? x - 1 : cols - 1);
  const std::size_t right = static_cast<std::size_t>(x + 1 < cols ? x + 1 : 0);
  return BitAt(bits, row + left) | BitAt(bits, row + static_cast<std::size_t>(x)) << 1 | BitAt(bits, row + right) << 2;
}

}  // namespace

// The grid is at least 3 x 3 while following, so the block of a cell holds
// nine different cells.
inline TTrailSurveyor::TAround TTrailSurveyor::Around(TPlace p) const {
  const std::int32_t cols = lastCols_, rows = lastRows_;
  const auto c = static_cast<std::size_t>(cols);
  const std::int32_t up = p.Y ? p.Y - 1 : rows - 1, down = p.Y + 1 < rows ? p.Y + 1 : 0;
  return {{static_cast<std::size_t>(up) * c, static_cast<std::size_t>(p.Y) * c, static_cast<std::size_t>(down) * c},
          {p.X ? p.X - 1 : cols - 1, p.X, p.X + 1 < cols ? p.X + 1 : 0},
          {up, p.Y, down}};
}

namespace {

inline unsigned Block(const std::uint64_t* bits, const std::size_t* row, std::int32_t x, std::int32_t cols) {
  if (x > 0 && x + 1 < cols) {
    unsigned block = 0;
    for (int r = 0; r < 3; ++r) {
      const std::size_t b = row[r] + static_cast<std::size_t>(x) - 1, w = b >> 6;
      const unsigned s = b & 63;
      block |= static_cast<unsigned>(((bits[w] >> s) | ((bits[w + 1] << 1) << (63 - s))) & 7u) << (3 * r);
    }
    return block;
  }
  return Three(bits, row[0], x, cols) | Three(bits, row[1], x, cols) << 3 | Three(bits, row[2], x, cols) << 6;
}

}  // namespace

std::int32_t TTrailSurveyor::NewTrail() {
  ++lastFigures_.Trails;
  if (!unused_.empty()) {
    const std::int32_t t = unused_.back();
    unused_.pop_back();
    return t;
  }
  const auto t = static_cast<std::int32_t>(trailCells_.size());
  trailCells_.push_back(0);
  into_.push_back(t);
  return t;
}

// The trail a cell's number stands for: the number itself, or, after
// merges, the number its trail was merged into, and so on (halving the
// way for the next look-up).
inline std::int32_t TTrailSurveyor::TrailOf(std::int32_t number) {
  while (into_[static_cast<std::size_t>(number)] != number) {
    auto& up = into_[static_cast<std::size_t>(number)];
    up = into_[static_cast<std::size_t>(up)];
    number = up;
  }
  return number;
}

// Sets a trail's cells, keeping the count of trails of each size and the
// largest; a trail left without cells is gone and its number free. The
// largest only steps down past sizes no trail has, never further than it
// climbed before.
void TTrailSurveyor::Resize(std::int32_t trail, std::int32_t cells) {
  std::int32_t& had = trailCells_[static_cast<std::size_t>(trail)];
  if (had) --bySize_[static_cast<std::size_t>(had)];
  if (static_cast<std::size_t>(cells) >= bySize_.size()) bySize_.resize(static_cast<std::size_t>(cells) + 1, 0);
  if (cells) ++bySize_[static_cast<std::size_t>(cells)];
  had = cells;
  long long& largest = lastFigures_.Largest;
  if (cells > largest) largest = cells;
  while (largest > 0 && bySize_[static_cast<std::size_t>(largest)] == 0) --largest;
  lastFigures_.Trails -= !cells;
}

namespace {

constexpr std::uint64_t kColumn0 = 0x0101010101010101ull;
constexpr std::uint64_t kColumn7 = kColumn0 << 7;

// A tile's cells grown by one column either way, and by one row.
inline std::uint64_t Sideways(std::uint64_t f) { return f | ((f << 1) & ~kColumn0) | ((f >> 1) & ~kColumn7); }
inline std::uint64_t Upways(std::uint64_t f) { return f | f << 8 | f >> 8; }

// The cells of `cells` reached from `from` (part of them) within a tile.
// Two rings a round: a strand crossing the tile takes several, and the
// test that ends the loop, which the processor cannot foresee, comes half
// as often.
inline std::uint64_t FloodTile(std::uint64_t from, std::uint64_t cells) {
  for (;;) {
    const std::uint64_t once = Upways(Sideways(from)) & cells;
    const std::uint64_t twice = Upways(Sideways(once)) & cells;
    if (twice == once) return once;
    from = twice;
  }
}

constexpr std::uint64_t TileBit(int x, int y) { return std::uint64_t{1} << (8 * y + x); }

}  // namespace

// Keeps the tiles in step with lastBits_.
inline void TTrailSurveyor::Mark(TPlace p, bool marked) {
  std::uint64_t& tile = tiles_[static_cast<std::size_t>((p.Y >> 3) * tileCols_ + (p.X >> 3))];
  const std::uint64_t bit = TileBit(p.X & 7, p.Y & 7);
  tile = marked ? tile | bit : tile & ~bit;
}

// A cell that joins the marked set (its bit already set): a trail of its
// own, or the largest trail around it grown by the cell and by every
// other trail around it. The others' numbers are merged into the
// largest's rather than their cells renumbered: a merge then costs the
// same whatever the trails' sizes.
void TTrailSurveyor::Arrive(TPlace p) {
  const TAround a = Around(p);
  std::int32_t trails[8];
  int n = 0, best = -1;
  for (unsigned m = Block(lastBits_.data(), a.Row, p.X, lastCols_) & ~kCentre; m; m &= m - 1) {
    const int k = std::countr_zero(m);
    std::int32_t& number = label_[a.Row[k / 3] + static_cast<std::size_t>(a.Col[k % 3])];
    const std::int32_t t = TrailOf(number);
    number = t;
    if (n > 0 && (t == trails[n - 1] || std::find(trails, trails + n, t) != trails + n)) continue;
    if (best < 0 || trailCells_[static_cast<std::size_t>(t)] > trailCells_[static_cast<std::size_t>(trails[best])]) best = n;
    trails[n++] = t;
  }
  ++lastFigures_.Cells;
  std::int32_t& label = label_[a.Row[1] + static_cast<std::size_t>(p.X)];
  if (n == 0) {
    label = NewTrail();
    Resize(label, 1);
    return;
  }
  const std::int32_t into = trails[best];
  label = into;
  std::int32_t cells = 1;
  for (int i = 0; i < n; ++i) cells += trailCells_[static_cast<std::size_t>(trails[i])];
  Resize(into, cells);
  for (int i = 0; i < n; ++i) {
    if (i == best) continue;
    into_[static_cast<std::size_t>(trails[i])] = into;
    Resize(trails[i], 0);
    ++stranded_;
  }
}

// A cell that leaves the marked set (its bit already cleared): its trail
// loses it, or is gone with it, and may fall apart where the cell held it
// together.
void TTrailSurveyor::Leave(TPlace p) {
  const TAround a = Around(p);
  const unsigned block = Block(lastBits_.data(), a.Row, p.X, lastCols_) & ~kCentre;
  const std::int32_t trail = TrailOf(label_[a.Row[1] + static_cast<std::size_t>(p.X)]);
  --lastFigures_.Cells;
  const std::int32_t cells = trailCells_[static_cast<std::size_t>(trail)] - 1;
  Resize(trail, cells);
  // A number no marked cell leads to any more is free again, even one
  // others were merged into: their cells are gone too.
  if (!cells) unused_.push_back(trail);
  if (kArcs[block].Count > 1) Split(p, a, trail, block);
}

namespace {

// A window of 7 x 7 cells around a cell, row by row from three above, a
// row to a byte with column x - 3 lowest. The eighth bit of each byte and
// the eighth byte stay clear, so that a shift by one column or one row
// never carries a cell around into another row.
constexpr std::uint64_t kWindowEdge = 0x7Full | 0x7Full << 48 | 0x0041414141414141ull;

constexpr std::uint64_t WindowBit(int k) { return std::uint64_t{1} << ((k / 3 + 2) * 8 + k % 3 + 2); }

// The cells of `cells` reached from `from` within the window.
inline std::uint64_t Flood(std::uint64_t from, std::uint64_t cells) {
  for (;;) {
    std::uint64_t grown = from | from << 1 | from >> 1;
    grown = (grown | grown << 8 | grown >> 8) & cells;
    if (grown == from) return from;
    from = grown;
  }
}

}  // namespace

// The marked cells of the 7 x 7 window around p; the grid is at least
// 7 x 7, so they are 49 different cells.
std::uint64_t TTrailSurveyor::Window(TPlace p) const {
  const std::int32_t cols = lastCols_, rows = lastRows_;
  const std::uint64_t* bits = lastBits_.data();
  std::uint64_t window = 0;
  for (int r = 0; r < 7; ++r) {
    std::int32_t y = p.Y + r - 3;
    y += rows * ((y < 0) - (y >= rows));
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(cols);
    std::uint64_t seven = 0;
    if (p.X >= 3 && p.X + 3 < cols) {
      const std::size_t b = row + static_cast<std::size_t>(p.X) - 3, w = b >> 6;
      const unsigned s = b & 63;
      seven = ((bits[w] >> s) | ((bits[w + 1] << 1) << (63 - s))) & 0x7F;
    } else {
      for (int k = 0; k < 7; ++k) {
        std::int32_t x = p.X + k - 3;
        x += cols * ((x < 0) - (x >= cols));
        seven |= std::uint64_t{BitAt(bits, row + static_cast<std::size_t>(x))} << k;
      }
    }
    window |= seven << (8 * r);
  }
  return window;
}

// Cells of the window around p that make a whole trail of their own,
// taken out of `trail`.
void TTrailSurveyor::CutOff(TPlace p, std::uint64_t window, std::int32_t trail) {
  const std::int32_t cols = lastCols_, rows = lastRows_;
  const std::int32_t t = NewTrail();
  const auto cells = static_cast<std::int32_t>(std::popcount(window));
  for (; window; window &= window - 1) {
    const int b = std::countr_zero(window);
    std::int32_t x = p.X + (b & 7) - 3, y = p.Y + (b >> 3) - 3;
    x += cols * ((x < 0) - (x >= cols));
    y += rows * ((y < 0) - (y >= rows));
    label_[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(x)] = t;
  }
  Resize(trail, trailCells_[static_cast<std::size_t>(trail)] - cells);
  Resize(t, cells);
}

// The neighbours of a cell that left fall into arcs that do not touch
// around it; each arc may still reach the others the long way round, or
// be cut off. Most meet close by, or make a small trail of their own:
// the 7 x 7 cells around settle those with a few word operations. The
// rest are searched.
void TTrailSurveyor::Split(TPlace p, const TAround& around, std::int32_t trail, unsigned block) {
  const TArcs& arcs = kArcs[block];
  int from[4];
  int n = 0;
  if (lastCols_ < 7 || lastRows_ < 7) {
    for (int i = 0; i < arcs.Count; ++i) from[n++] = arcs.First[i];
  } else {
    const std::uint64_t window = Window(p);
    std::uint64_t reach[4];
    int apart = 0;
    for (int i = 0; i < arcs.Count; ++i) {
      const std::uint64_t seed = WindowBit(arcs.First[i]);
      if (std::any_of(reach, reach + apart, [seed](std::uint64_t r) { return (r & seed) != 0; })) continue;
      reach[apart] = Flood(seed, window);
      from[apart++] = arcs.First[i];
    }
    // What reaches no edge of the window is all of its trail; the last
    // side left keeps the trail's number.
    int left = apart;
    for (int j = 0; j < apart; ++j) {
      if (left > 1 && !(reach[j] & kWindowEdge)) {
        CutOff(p, reach[j], trail);
        --left;
      } else {
        from[n++] = from[j];
      }
    }
  }
  if (n > 1) Search(around, from, n, trail);
}


TORVELLA_INLINE_FOR_COUNTING inline int TTrailSurveyor::Root(int i) const {
  while (group_[i] != i) i = group_[i];
  return i;
}

// Cells of a tile that touch side i's: where a side of another group has
// reached them, the groups meet; the rest are side i's to spread from.
TORVELLA_INLINE_FOR_COUNTING inline void TTrailSurveyor::Reach(int i, TPlace tile, std::uint64_t cells) {
  const auto t = static_cast<std::size_t>(tile.Y * tileCols_ + tile.X);
  cells &= tiles_[t];
  if (!cells) return;
  for (int j = 0; j < sides_; ++j) {
    if (j == i || !(cells & side_[j].Seen[t]) || cut_[j]) continue;
    const int a = Root(i), b = Root(j);
    if (a == b) continue;
    group_[std::max(a, b)] = std::min(a, b);
    --apart_;
  }
  TSide& s = side_[i];
  cells &= ~s.Seen[t];
  if (!cells) return;
  if (!s.Pending[t]) {
    if (s.Queue.size() <= s.Tail) s.Queue.resize(2 * s.Tail + 8);
    s.Queue[s.Tail++] = tile;
  }
  s.Pending[t] |= cells;
}

void TTrailSurveyor::StartSide(int i, TPlace p) {
  group_[i] = i;
  cut_[i] = false;
  side_[i].Tail = 0;
  side_[i].Touched.clear();
  side_[i].Head = 0;
  Reach(i, {p.X >> 3, p.Y >> 3}, TileBit(p.X & 7, p.Y & 7));
}

// Side i's next tile: floods the marked cells it can reach there from
// where it entered, hands what they touch in the eight tiles around on
// to side i, notes which sides of other groups it meets there, and
// returns the cells new to the side.
//
// Which of the tile's edges and corners the cells reach is a coin toss to
// the processor, so all eight neighbours are worked out and handed on
// alike, with masks rather than branches: a neighbour the cells do not
// touch gets no cells, and its tile goes on the queue only when it gets
// some and had none waiting.
std::uint64_t TTrailSurveyor::Visit(int i) {
  TSide& s = side_[i];
  const TPlace tile = s.Queue[s.Head++];
  const std::int32_t tc = tileCols_, tr = tileRows_;
  const auto ti = static_cast<std::size_t>(tile.Y * tc + tile.X);
  std::uint64_t& seen = s.Seen[ti];
  const std::uint64_t start = s.Pending[ti] & ~seen;
  s.Pending[ti] = 0;
  if (!start) return 0;
  const std::uint64_t f = FloodTile(start, tiles_[ti] & ~seen);
  if (!seen) s.Touched.push_back(tile);
  seen |= f;
  auto width = [this, tc](std::int32_t u) { return u + 1 < tc ? 8 : lastCols_ - 8 * u; };
  auto height = [this, tr](std::int32_t v) { return v + 1 < tr ? 8 : lastRows_ - 8 * v; };
  const std::int32_t u = tile.X, v = tile.Y;
  const std::int32_t west = u ? u - 1 : tc - 1, east = u + 1 < tc ? u + 1 : 0;
  const std::int32_t north = v ? v - 1 : tr - 1, south = v + 1 < tr ? v + 1 : 0;
  const int w = width(u), h = height(v), ww = width(west), hn = height(north);
  // The cells of column 0, of the last column (moved to column 0), of
  // row 0 and of the last row (moved to row 0).
  const std::uint64_t left = f & kColumn0, right = (f >> (w - 1)) & kColumn0;
  const std::uint64_t top = f & 0xFFu, bottom = (f >> (8 * (h - 1))) & 0xFFu;
  const TPlace at[8] = {{west, v}, {east, v}, {u, north}, {u, south}, {west, north}, {east, north}, {west, south}, {east, south}};
  std::uint64_t to[8] = {Upways(left << (ww - 1)),
                         Upways(right),
                         Sideways(top << (8 * (hn - 1))),
                         Sideways(bottom),
                         (left & 1u) << (8 * (hn - 1) + ww - 1),
                         (right & 1u) << (8 * (hn - 1)),
                         ((left >> (8 * (h - 1))) & 1u) << (ww - 1),
                         (right >> (8 * (h - 1))) & 1u};
  const auto rowV = static_cast<std::size_t>(v * tc), rowN = static_cast<std::size_t>(north * tc),
             rowS = static_cast<std::size_t>(south * tc);
  const auto uu = static_cast<std::size_t>(u), uw = static_cast<std::size_t>(west), ue = static_cast<std::size_t>(east);
  const std::size_t index[8] = {rowV + uw, rowV + ue, rowN + uu, rowS + uu, rowN + uw, rowN + ue, rowS + uw, rowS + ue};
  for (int k = 0; k < 8; ++k) to[k] &= tiles_[index[k]];
  for (int j = 0; j < sides_; ++j) {
    if (j == i || cut_[j]) continue;
    const std::uint64_t* other = side_[j].Seen.data();
    std::uint64_t met = f & other[ti];
    for (int k = 0; k < 8; ++k) met |= to[k] & other[index[k]];
    if (!met) continue;
    const int a = Root(i), b = Root(j);
    if (a == b) continue;
    group_[std::max(a, b)] = std::min(a, b);
    --apart_;
  }
  if (s.Queue.size() < s.Tail + 8) s.Queue.resize(2 * (s.Tail + 8));
  TPlace* queue = s.Queue.data();
  std::uint64_t* pending = s.Pending.data();
  const std::uint64_t* mine = s.Seen.data();
  std::size_t tail = s.Tail;
  for (int k = 0; k < 8; ++k) {
    // In order, one after another: on a grid of one or two tiles across,
    // neighbours may be the same tile, or this one.
    const std::uint64_t cells = to[k] & ~mine[index[k]];
    const std::uint64_t waiting = pending[index[k]];
    queue[tail] = at[k];
    tail += static_cast<std::size_t>((waiting == 0) & (cells != 0));
    pending[index[k]] = waiting | cells;
  }
  s.Tail = tail;
  return f;
}

// Leaves the sides' tiles clear for the next search.
void TTrailSurveyor::ClearSides(int n) {
  for (int i = 0; i < n; ++i) {
    TSide& s = side_[i];
    work_ += static_cast<long long>(s.Head) + 1;
    for (const TPlace t : s.Touched) s.Seen[static_cast<std::size_t>(t.Y * tileCols_ + t.X)] = 0;
    for (std::size_t k = 0; k < s.Tail; ++k) {
      s.Pending[static_cast<std::size_t>(s.Queue[k].Y * tileCols_ + s.Queue[k].X)] = 0;
    }
  }
}

// A search from every side at once, a tile at a time, stops when all
// have met, or when the sides that met so far have run out of cells:
// those cells are a trail of their own. The next tile is the side's
// with the fewest tiles waiting: a piece that comes loose is most often
// a thin strand, whose search ends soon, while the trail it left spreads
// out. No side gets more than about three times the tiles of the one
// with the fewest, so the work stays about the size of the smaller side,
// however large the trail.
void TTrailSurveyor::Search(const TAround& around, const int* from, int n, std::int32_t trail) {
  const std::int32_t cols = lastCols_, tc = tileCols_;
  sides_ = n;
  apart_ = n;
  for (int i = 0; i < n; ++i) StartSide(i, {around.Col[from[i] % 3], around.Y[from[i] / 3]});
  // Every side sees its first tile before any is taken to be cut off: a
  // side that runs out meets the others only where they have been.
  for (int i = 0; i < n && apart_ > 1; ++i) Visit(i);
  while (apart_ > 1) {
    // Head counts the tiles a side has visited; Tail - Head those waiting.
    bool ranOut = false;
    std::size_t least = std::numeric_limits<std::size_t>::max();
    for (int i = 0; i < n; ++i) {
      if (cut_[i]) continue;
      if (side_[i].Head == side_[i].Tail) {
        ranOut = true;
      } else {
        least = std::min(least, side_[i].Head);
      }
    }
    // Fewest tiles waiting first, then fewest visited.
    const auto rank = [this](int i) { return std::pair(side_[i].Tail - side_[i].Head, side_[i].Head); };
    int next = -1;
    for (int i = 0; i < n; ++i) {
      if (cut_[i] || side_[i].Head == side_[i].Tail || side_[i].Head > 3 * least + 4) continue;
      if (next < 0 || rank(i) < rank(next)) next = i;
    }
    if (next >= 0) {
      Visit(next);
      ranOut = ranOut || side_[next].Head == side_[next].Tail;
    }
    if (!ranOut) continue;
    // A group whose every side has run out is cut off.
    for (int g = 0; g < n && apart_ > 1; ++g) {
      if (cut_[g] || group_[g] != g) continue;
      bool out = true;
      for (int i = 0; i < n; ++i) out = out && (Root(i) != g || side_[i].Head == side_[i].Tail);
      if (!out) continue;
      const std::int32_t t = NewTrail();
      std::int32_t cells = 0;
      for (int i = 0; i < n; ++i) {
        if (Root(i) != g) continue;
        cut_[i] = true;
        for (const TPlace tile : side_[i].Touched) {
          const std::size_t first = static_cast<std::size_t>(8 * tile.Y) * static_cast<std::size_t>(cols) +
                                    static_cast<std::size_t>(8 * tile.X);
          // Sides that met may have reached the same cells: each counts once.
          for (std::uint64_t b = side_[i].Seen[static_cast<std::size_t>(tile.Y * tc + tile.X)]; b; b &= b - 1) {
            const int k = std::countr_zero(b);
            std::int32_t& label = label_[first + static_cast<std::size_t>(k >> 3) * static_cast<std::size_t>(cols) +
                                         static_cast<std::size_t>(k & 7)];
            cells += label != t;
            label = t;
          }
        }
      }
      Resize(trail, trailCells_[static_cast<std::size_t>(trail)] - cells);
      Resize(t, cells);
      --apart_;
    }
  }
  ClearSides(n);
}

// Brings the marked set, the labels and the figures from the last field to
// this one, a changed cell at a time: first every cell that left, then
// every cell that joined, each on the field the ones before it left, so
// that each change is exact on its own. (Leaving first searches less: a
// trail cut where it thins out is searched on fewer cells.) Declines,
// changing nothing, when so many cells changed that grouping afresh
// costs less.
bool TTrailSurveyor::Follow(const TMarkedCells& marked, std::size_t words) {
  const std::uint64_t* now = marked.Bits;
  std::uint64_t* was = lastBits_.data();
  // Which words changed, without a branch on each: which do is a coin
  // toss to the processor. The list keeps its length from call to call,
  // only the first n entries counting: cut to n and grown again, it would
  // be cleared past them at every step.
  if (changed_.size() < words) changed_.resize(words);
  std::size_t n = 0;
  for (std::size_t w = 0; w < words; ++w) {
    changed_[n] = w;
    n += was[w] != now[w];
  }
  if (n == 0) return true;
  const std::span<const std::size_t> changed(changed_.data(), n);
  // Following many changes costs more than grouping afresh; the changes
  // are counted only when many words changed (a handful of cells in a
  // word is the usual change, and either way the figures are exact).
  const long long most = lastFigures_.Cells / 2 + 64;
  if (8 * static_cast<long long>(changed.size()) > most) {
    long long changes = 0;
    for (const std::size_t w : changed) changes += std::popcount(was[w] ^ now[w]);
    if (changes > most) return false;
  }
  const std::int32_t cols = marked.Cols;
  // The numbers of the changed cells and of the cells above and below
  // them, asked for from memory all at once before they are needed: on a
  // large grid they are far apart and out of the caches, and looked up one
  // change after another each would wait for memory on its own.
  const std::size_t cells = static_cast<std::size_t>(cols) * static_cast<std::size_t>(marked.Rows);
  const auto row = static_cast<std::size_t>(cols);
  if (cells > kCellsInCache) {
    for (const std::size_t w : changed) {
      for (std::uint64_t bits = was[w] ^ now[w]; bits; bits &= bits - 1) {
        const std::size_t cell = 64 * w + static_cast<std::size_t>(std::countr_zero(bits));
        __builtin_prefetch(label_.data() + cell);
        __builtin_prefetch(label_.data() + (cell >= row ? cell - row : cell + cells - row));
        __builtin_prefetch(label_.data() + (cell + row < cells ? cell + row : cell + row - cells));
      }
    }
  }
  for (const bool joining : {false, true}) {
    for (const std::size_t w : changed) {
      std::uint64_t bits = joining ? now[w] & ~was[w] : was[w] & ~now[w];
      // The place of the word's first cell, then of each changed one after it.
      std::int32_t x = wordStart_[w].X, y = wordStart_[w].Y;
      int at = 0;
      while (bits) {
        const int b = std::countr_zero(bits);
        bits &= bits - 1;
        ++work_;
        x += b - at;
        at = b;
        while (x >= cols) {
          x -= cols;
          ++y;
        }
        if (joining) {
          was[w] |= std::uint64_t{1} << b;
          Mark({x, y}, true);
          Arrive({x, y});
        } else {
          was[w] &= ~(std::uint64_t{1} << b);
          Mark({x, y}, false);
          Leave({x, y});
        }
      }
    }
  }
  return true;
}

// Groups the field afresh and numbers every marked cell with its trail,
// from the grouping's runs.
void TTrailSurveyor::Regroup(const TMarkedCells& marked, std::size_t words, bool follow) {
  Group(marked);
  runsAtGrouping_ = static_cast<long long>(runs_);
  lastBits_.assign(marked.Bits, marked.Bits + words);
  lastBits_.push_back(0);
  lastCols_ = marked.Cols;
  lastRows_ = marked.Rows;
  lastFigures_ = {cells_, trails_, largest_};
  // A grid narrower or lower than 3 has cells that are their own
  // neighbours, or neighbours twice; it is small enough to group afresh.
  following_ = follow && marked.Cols >= 3 && marked.Rows >= 3;
  if (!following_) return;
  const std::size_t cells = static_cast<std::size_t>(marked.Cols) * static_cast<std::size_t>(marked.Rows);
  tileCols_ = (marked.Cols + 7) / 8;
  tileRows_ = (marked.Rows + 7) / 8;
  const auto tiles = static_cast<std::size_t>(tileCols_) * static_cast<std::size_t>(tileRows_);
  tiles_.assign(tiles, 0);
  wordStart_.resize(words);
  for (std::size_t w = 0; w < words; ++w) {
    const auto y = static_cast<std::int32_t>(64 * w / static_cast<std::size_t>(marked.Cols));
    wordStart_[w] = {static_cast<std::int32_t>(64 * w - static_cast<std::size_t>(y) * static_cast<std::size_t>(marked.Cols)), y};
  }
  for (std::size_t w = 0; w < words; ++w) {
    for (std::uint64_t b = lastBits_[w]; b; b &= b - 1) {
      const std::size_t cell = 64 * w + static_cast<std::size_t>(std::countr_zero(b));
      const auto y = static_cast<std::int32_t>(cell / static_cast<std::size_t>(marked.Cols));
      Mark({static_cast<std::int32_t>(cell - static_cast<std::size_t>(y) * static_cast<std::size_t>(marked.Cols)), y}, true);
    }
  }
  if (side_[0].Seen.size() != tiles) {
    for (TSide& s : side_) {
      s.Seen.assign(tiles, 0);
      s.Pending.assign(tiles, 0);
    }
  }
  // The counts by size grow with the largest trail rather than with the
  // grid; they are emptied through the trails they count.
  for (const std::int32_t c : trailCells_) bySize_[static_cast<std::size_t>(c)] -= c != 0;
  if (bySize_.size() <= static_cast<std::size_t>(largest_)) bySize_.resize(static_cast<std::size_t>(largest_) + 1, 0);
  label_.resize(cells);
  trailCells_.clear();
  into_.clear();
  unused_.clear();
  stranded_ = 0;
  trailOf_.resize(runs_);
  for (int r = 0; r < marked.Rows; ++r) {
    std::int32_t* row = label_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(marked.Cols);
    for (std::int32_t i = rowStart_[static_cast<std::size_t>(r)]; i < rowStart_[static_cast<std::size_t>(r) + 1]; ++i) {
      const std::int32_t root = parent_[static_cast<std::size_t>(i)];
      if (root == i) {
        trailOf_[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(trailCells_.size());
        trailCells_.push_back(size_[static_cast<std::size_t>(i)]);
        into_.push_back(trailOf_[static_cast<std::size_t>(i)]);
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
