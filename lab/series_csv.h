#pragma once
#include <cstdio>
#include <ostream>
#include <string>

namespace torvella::lab {

// The series of a run as CSV: a header and one row per recorded step, the
// step numbered from 0 as the chart plots it. Single runs (--csv) and
// sweeps (--series-dir) write the very same format.
class TSeriesCsv {
 public:
  static constexpr const char* kHeader = "step,marked,trails,largest_trail,agents_on_trails,total_chemical\n";

  explicit TSeriesCsv(std::ostream& out) : out_(out) { out_ << kHeader; }

  void Add(long long step, int marked, long long trails, long long largestTrail, long long agentsOnTrails,
           long long totalChemical) {
    char row[160];
    const int n = std::snprintf(row, sizeof row, "%lld,%d,%lld,%lld,%lld,%lld\n", step, marked, trails, largestTrail,
                                agentsOnTrails, totalChemical);
    out_.write(row, n);
  }

 private:
  std::ostream& out_;
};

}  // namespace torvella::lab
