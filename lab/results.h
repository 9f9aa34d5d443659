#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "model/parameters.h"
#include "sweep_plan.h"

namespace torvella::lab {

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

// The results file of a sweep: a CSV header and one row per run. The first
// columns say which run it is and everything it was run with (so a row can
// be plotted and checked on its own); total_runs is the size of the whole
// sweep, which lets a merge tell a missing last run from a shorter sweep,
// and sweep_id names the sweep (TSweepPlan::Id), so that rows of two
// sweeps are never joined. The measured columns follow.
//
// Every column is described once, in ResultColumns(): its name, what its
// text may be (checked whenever a file is read) and, for a measured one,
// how it is written. A new measured column is one more line there (and its
// field in TRunMeasures).
enum class TColumnKind {
  kCount,    // a whole number, 0 or more
  kInteger,  // a whole number, maybe negative
  kDecimal,  // digits with a decimal point, 0 or more
  kWord,     // one of the words in Words
  kId,       // s and 16 lowercase hex digits
};

// The field of TRunMeasures a measured column holds.
using TMeasureField = std::variant<std::monostate, int TRunMeasures::*, long long TRunMeasures::*, double TRunMeasures::*>;

struct TResultColumn {
  const char* Name;
  TColumnKind Kind;
  const TParameter* Words = nullptr;  // kWord: the parameter whose words it takes
  // Measured columns: the field it is written from and read into, and for
  // a decimal the places it is written with. The identity columns
  // (run .. sweep_id) come from TRunIdentity instead.
  TMeasureField Field = {};
  int Places = 0;
};

const std::vector<TResultColumn>& ResultColumns();
inline constexpr int kIdentityColumns = 17;  // run .. sweep_id
inline constexpr int kSeedColumn = 15;
inline constexpr int kSweepIdColumn = 16;
const std::string& ResultsHeader();          // without the line end

// A value for each world parameter, keyed by the parameter.
class TParameterValues {
 public:
  long long& operator[](EParameter id) { return values_.at(static_cast<std::size_t>(id)); }
  long long operator[](EParameter id) const { return values_.at(static_cast<std::size_t>(id)); }
  bool operator==(const TParameterValues&) const = default;

 private:
  // kSeed is the last parameter; the seed has a place of its own in a row.
  std::array<long long, static_cast<std::size_t>(EParameter::kSeed) + 1> values_{};
};

// What a row says a run is: which run of how many, the world's parameters
// (keyed by parameter), the grid's columns and rows, the run rules, the
// seed and the sweep. Two rows are rows of the same run of the same sweep
// exactly when their identities are equal.
struct TRunIdentity {
  long long Run = 0;
  long long TotalRuns = 0;
  TParameterValues Parameters;  // those of WorldColumns()
  long long Cols = 0;
  long long Rows = 0;
  long long Steps = 0;
  long long AverageFrom = 0;
  long long StopWhenFrozen = 0;
  std::uint32_t Seed = 0;
  std::string SweepId;

  bool operator==(const TRunIdentity&) const = default;
};

TRunIdentity RunIdentity(const TRunParams& run, long long totalRuns, const std::string& sweepId);
// The whole row, ending in a line break.
std::string ResultRow(const TRunIdentity& identity, const TRunMeasures& measures);
std::string ResultRow(const TRunParams& run, long long totalRuns, const std::string& sweepId,
                      const TRunMeasures& measures);

// A row's fields as values, in the order of ResultColumns(): a whole
// number (kCount, kInteger), a decimal as the file has it (kDecimal,
// rounded to the places it is written with) or text (kWord, kId). The row
// a program builds from these is the row of the file, field for field.
using TResultValue = std::variant<long long, double, std::string>;
std::vector<TResultValue> ResultValues(const TRunIdentity& identity, const TRunMeasures& measures);
std::vector<TResultValue> ResultValues(const TRunParams& run, long long totalRuns, const std::string& sweepId,
                                       const TRunMeasures& measures);
// The same from a row of a file that ParseResults accepted (its Line).
std::vector<TResultValue> RowValues(const std::string& line);

// One row of a results file, as values and as its text.
struct TResultRow {
  TRunIdentity Identity;
  TRunMeasures Measures;
  std::uint32_t BaseSeed = 0;  // the sweep's --seed: seed - run (mod 2^32)
  std::string Line;            // without the line end
};

// No line of a results file is longer: the fields of a row are bounded by
// their columns to well under a kilobyte. A reader refuses a longer line
// as soon as it has read that much of it.
inline constexpr std::size_t kMaxResultsLine = 4096;

// Reads the text of a results file called `name` (for messages), checking
// every field of every row against its column. A last line without a line
// break is the trace of a write that was cut off; with dropCutTail it is
// ignored, otherwise it makes the file unreadable. An empty text holds no
// rows when emptyIsOk. On refusal returns one line saying what is wrong.
std::variant<std::vector<TResultRow>, std::string> ParseResults(const std::string& text, const std::string& name,
                                                                bool dropCutTail, bool emptyIsOk);
// ParseResults for the file at path, line by line as it is read: what is
// not a results file (/dev/zero, a picture) is refused at its first line
// that does not fit, having read at most kMaxResultsLine bytes of it.
std::variant<std::vector<TResultRow>, std::string> ReadResults(const std::string& path, bool dropCutTail,
                                                               bool emptyIsOk);
// The whole text of the results file at path, read and checked as
// ReadResults reads it (no cut last line, no empty file); the reason when
// it is refused or cannot be read.
std::optional<std::string> ReadResultsText(const std::string& path, std::string& text);

// Writes rows in run order although runs finish in any order: a row is
// held until every earlier run of the file has been written, so the file
// is the same whatever number of jobs produced it. Each write is flushed,
// so the file always ends with a complete row.
class TResultsWriter {
 public:
  // The file holds the runs of `shard` among runCount runs.
  TResultsWriter(std::ostream& out, TShard shard, long long runCount);

  void WriteHeader();
  // row ends with a line break.
  void Add(long long run, std::string row);
  // After a stop: writes the rows still held, in run order, after a gap.
  void WriteHeld();
  bool Failed() const { return !out_; }

 private:
  void Drain();

  std::ostream& out_;
  TShard shard_;
  long long runCount_;
  long long next_;  // the run whose row is to be written next
  std::map<long long, std::string> held_;
};

}  // namespace torvella::lab
