#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvella::lab {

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

// The figures of a survey without the list of trails, what a run records
// at every recorded step.
struct TTrailFigures {
  long long Cells = 0;
  long long Trails = 0;
  long long Largest = 0;
};

// The cells above the base level as bits, row-major: cell i is bit i % 64
// of Bits[i / 64]. The bits past the last cell are zero.
struct TMarkedCells {
  const std::uint64_t* Bits = nullptr;
  int Cols = 0;
  int Rows = 0;

  bool Has(int cell) const { return (Bits[static_cast<unsigned>(cell) >> 6] >> (cell & 63)) & 1u; }
};

// Surveys fields one after another, keeping its scratch space between
// calls, since a run may survey its field after every step.
//
// The marked cells of each row are cut into runs (maximal stretches of
// marked cells along the row), and the runs are grouped with a union-find:
// a run touches the runs of the next row whose columns come within one of
// its own, and the first and last run of a row touch when they meet across
// the left-right edge. The work follows the runs, not the cells.
class TTrailSurveyor {
 public:
  // agentCells: the row-major cell index of every agent.
  const TTrailSurvey& Survey(const std::vector<std::int32_t>& chemical, int cols, int rows, std::int32_t baseLevel,
                             const std::vector<int>& agentCells);
  // The same from the marked cells and the chemical total a world keeps.
  const TTrailSurvey& Survey(const TMarkedCells& marked, long long totalChemical, const std::vector<int>& agentCells);
  // Only the counts, without placing agents or numbering the trails.
  //
  // A run asks for them after every step, and a step changes a handful of
  // cells among thousands, so the trails are followed from one call to the
  // next rather than grouped afresh: every marked cell keeps the number of
  // its trail, a cell that joins merges the trails around it, and a cell
  // that leaves splits its trail only when its marked neighbours fall
  // apart, which a search from each side at once settles at about the cost
  // of the smaller side. The first call, a change of grid, tiny grids, a
  // step that changes many cells, and a run of steps where following has
  // cost more than grouping group everything afresh. The answer is the
  // full grouping's either way.
  TTrailFigures Figures(const TMarkedCells& marked);

 private:
  void Group(const TMarkedCells& marked);
  std::int32_t Find(std::int32_t run);
  void Join(std::int32_t a, std::int32_t b);
  void JoinRows(int upper, int lower, const std::uint64_t* upperStarts, const std::int32_t* upperRank, int cols,
                bool lowerFresh);
  void JoinAcrossEdge(int upper, int lower, int cols);

  TTrailSurvey survey_;
  std::vector<std::uint64_t> bits_;      // the chemical's marked cells, for the first Survey
  std::vector<std::uint64_t> row_;       // one row's bits, aligned to its first column
  // Where each run starts, from the row's bits, and how many runs start in
  // the words before each word, for two rows in turn.
  std::vector<std::uint64_t> starts_[2];
  std::vector<std::int32_t> rank_[2];
  // Every row's runs, rows in order: the first column of each and one past
  // its last. A few entries of slack past the last run, which the
  // extraction writes before it knows how many runs a word holds.
  std::vector<std::int32_t> runStart_;
  std::vector<std::int32_t> runEnd_;
  std::vector<std::int32_t> rowStart_;   // the first run of each row; Rows + 1 entries
  std::vector<std::int32_t> parent_;     // union-find over the runs
  std::vector<std::int32_t> size_;       // cells of the group of a root (a grid has fewer than 2^31)
  std::vector<std::int32_t> trailOf_;    // trail number of a root, -1 before it has one
  // What the last grouping found.
  std::size_t runs_ = 0;
  long long cells_ = 0;
  long long trails_ = 0;
  std::int32_t largest_ = 0;
  // Following the trails from one Figures to the next.
  struct TPlace {
    std::int32_t X, Y;
  };
  // A cell's rows (each as the index of its first cell) and columns, to
  // either side of it and its own, wrapping around the torus.
  struct TAround {
    std::size_t Row[3];
    std::int32_t Col[3];
    std::int32_t Y[3];
  };
  TAround Around(TPlace p) const;
  void Regroup(const TMarkedCells& marked, std::size_t words, bool follow);
  bool Follow(const TMarkedCells& marked, std::size_t words);
  void Arrive(TPlace p);
  void Leave(TPlace p);
  void Split(TPlace p, const TAround& around, std::int32_t trail, unsigned block);
  std::uint64_t Window(TPlace p) const;
  void CutOff(TPlace p, std::uint64_t window, std::int32_t trail);
  void Search(const TAround& around, const int* from, int n, std::int32_t trail);
  void Mark(TPlace p, bool marked);
  void StartSide(int i, TPlace p);
  std::uint64_t Visit(int i);
  void Reach(int i, TPlace tile, std::uint64_t cells);
  int Root(int i) const;
  void ClearSides(int n);
  std::int32_t TrailOf(std::int32_t number);
  std::int32_t NewTrail();
  void Resize(std::int32_t trail, std::int32_t cells);

  // The marked cells the last Figures saw (and a word of zeros past them,
  // so that three neighbouring bits are read with one shift), and what it
  // found; while following, lastBits_ is brought from the old field to
  // the new one cell by cell.
  std::vector<std::uint64_t> lastBits_;
  int lastCols_ = -1;
  int lastRows_ = -1;
  TTrailFigures lastFigures_;
  bool following_ = false;               // label_ and the rest describe lastBits_
  // Following costs about the cells it changes, searches and renumbers;
  // grouping afresh about the runs. Where trails keep falling apart far
  // from where they are cut, following costs more, and the surveyor
  // groups afresh for a while before it tries again.
  long long work_ = 0;                   // of the Follow under way
  long long workAverage_ = 0;            // over recent steps, times 8
  long long runsAtGrouping_ = 0;         // runs of the last grouping
  int resting_ = 0;                      // steps to group afresh before following again
  // Every marked cell carries a number that leads to its trail's: merged
  // trails keep their numbers, each pointing to the number it was merged
  // into (a union-find), until a grouping renumbers everything.
  std::vector<std::int32_t> label_;      // the number of each marked cell; stale on the others
  std::vector<std::int32_t> into_;       // the number each number was merged into; itself for a trail's own
  long long stranded_ = 0;               // numbers merged away since the last grouping
  std::vector<std::int32_t> trailCells_; // cells of each trail number, 0 when unused or merged away
  std::vector<std::int32_t> unused_;     // trail numbers free for new trails
  std::vector<std::int32_t> bySize_;     // how many trails have each number of cells, up to the largest
  std::vector<std::size_t> changed_;     // words of the bit set that changed
  std::vector<TPlace> wordStart_;        // the place of each word's first cell
  // The marked cells again in tiles of 8 x 8, a tile to a word, row by
  // row with column 0 lowest (the tiles at the right and bottom edges may
  // be narrower or lower), for the searches of a split, which spread
  // through a tile at a time with word operations.
  std::vector<std::uint64_t> tiles_;
  std::int32_t tileCols_ = 0, tileRows_ = 0;
  // Each side of a search, up to four at once: the cells it has reached,
  // by tile, and those it is to spread from; the tiles it is to visit,
  // in turn, and those it reached cells in. All clear between searches.
  struct TSide {
    std::vector<std::uint64_t> Seen, Pending;
    std::vector<TPlace> Queue, Touched;  // tiles by column and row; the queue's entries up to Tail
    std::size_t Head = 0, Tail = 0;
  };
  TSide side_[4];
  // The sides of the search under way, which of them have met (by the
  // lowest number of each group), which were cut off, and how many groups
  // are still apart.
  int sides_ = 0;
  int group_[4] = {};
  bool cut_[4] = {};
  int apart_ = 0;
};

}  // namespace torvella::lab
