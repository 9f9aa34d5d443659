#pragma once
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "sweep_plan.h"

namespace torvella::sim {

// The results file of a sweep: a CSV header and one row per run. The first
// columns say which run it is and everything it was run with (so a row can
// be plotted and checked on its own); total_runs is the size of the whole
// sweep, which lets a merge tell a missing last run from a shorter sweep.
inline constexpr int kResultColumns = 27;
inline constexpr int kIdentityColumns = 16;  // run .. seed
inline constexpr int kSeedColumn = 15;
const std::string& ResultsHeader();          // without the line end

// What a run measured.
struct TRunMeasures {
  int FinalMarked = 0;        // marked count of the last step run
  double MeanMarked = 0.0;    // over the steps from the run's AverageFrom on
  int MaxMarked = 0;          // likewise
  long long CellsAboveBase = 0;  // at the end
  long long Trails = 0;          // groups of those cells
  long long LargestTrail = 0;    // cells of the largest group
  long long AgentsOnTrails = 0;  // agents standing on a cell above the base level
  long long TotalChemical = 0;   // over every cell
  long long LastChangeStep = 0;  // the last step whose marked count differed from the step before
  long long StepsRun = 0;        // fewer than asked when the run froze
  double WallSeconds = 0.0;
};

// run, total_runs, the parameters (with the grid's columns and rows) and
// the seed, comma-separated.
std::string RunIdentity(const TRunParams& run, long long totalRuns);
// The whole row, ending in a line break.
std::string ResultRow(const TRunParams& run, long long totalRuns, const TRunMeasures& measures);

struct TResultRow {
  long long Run = 0;
  long long TotalRuns = 0;
  std::uint32_t BaseSeed = 0;  // the sweep's --seed: seed - run (mod 2^32)
  std::string Line;            // without the line end
};

// Reads a results file. A last line without a line break is the trace of
// a write that was cut off; with dropCutTail it is ignored, otherwise it
// makes the file unreadable. An empty file holds no rows when emptyIsOk.
// On refusal returns one line saying what is wrong.
std::variant<std::vector<TResultRow>, std::string> ReadResults(const std::string& path, bool dropCutTail,
                                                               bool emptyIsOk);

// Writes rows in run order although runs finish in any order: a row is
// held until every earlier run of the file has been written, so the file
// is the same whatever number of jobs produced it. Each write is flushed,
// so the file always ends with a complete row.
class TResultsWriter {
 public:
  // runs: every run the file is to hold, in increasing order.
  TResultsWriter(std::ostream& out, std::vector<long long> runs);

  void WriteHeader();
  // row ends with a line break.
  void Add(long long run, std::string row);
  // After a stop: writes the rows still held, in run order, after a gap.
  void WriteHeld();
  bool Failed() const { return !out_; }

 private:
  void Drain();

  std::ostream& out_;
  std::vector<long long> runs_;
  std::size_t next_ = 0;  // position in runs_ of the next row to write
  std::map<long long, std::string> held_;
};

}  // namespace torvella::sim
