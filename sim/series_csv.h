#pragma once
#include <ostream>
#include <string>

namespace torvella::sim {

// The marked series as CSV: the header step,marked and then one row per
// step, the step numbered from 0 as the chart plots it. Single runs (--csv)
// and sweeps (--series-dir) write the very same format.
class TSeriesCsv {
 public:
  explicit TSeriesCsv(std::ostream& out) : out_(out) { out_ << "step,marked\n"; }

  void Add(int step, int marked) {
    row_ = std::to_string(step);
    row_ += ',';
    row_ += std::to_string(marked);
    row_ += '\n';
    out_ << row_;
  }

 private:
  std::ostream& out_;
  std::string row_;  // reused so a long run does not allocate per step
};

}  // namespace torvella::sim
