#pragma once
#include <charconv>
#include <ostream>
#include <string>

namespace torvella::lab {

// The columns of a series, in order: the runner's --csv and --series-dir
// files head them so, and Python's tables take their names.
inline constexpr const char* kSeriesColumns[] = {"step",   "marked", "trails", "largest_trail", "agents_on_trails",
                                                 "total_chemical"};

// The series of a run as CSV: a header and one row per recorded step, the
// step numbered from 0 as the chart plots it. Single runs (--csv) and
// sweeps (--series-dir) write the very same format.
class TSeriesCsv {
 public:
  // "step,marked,...\n".
  static std::string Header() {
    std::string header;
    for (const char* c : kSeriesColumns) header += std::string(header.empty() ? "" : ",") + c;
    return header + '\n';
  }

  explicit TSeriesCsv(std::ostream& out) : out_(out) { out_ << Header(); }

  // A row is written at every step of a run, so its numbers are turned
  // into text without a format string to parse.
  void Add(long long step, int marked, long long trails, long long largestTrail, long long agentsOnTrails,
           long long totalChemical) {
    char row[160];
    char* at = row;
    for (const long long v : {step, static_cast<long long>(marked), trails, largestTrail, agentsOnTrails, totalChemical}) {
      at = std::to_chars(at, row + sizeof row, v).ptr;
      *at++ = ',';
    }
    at[-1] = '\n';
    out_.write(row, at - row);
  }

 private:
  std::ostream& out_;
};

}  // namespace torvella::lab
