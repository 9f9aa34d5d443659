#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/world.h"
#include "lab/trails.h"

// The measures of every step since they began to be taken: the marked
// count the step counted and the trails it left, as the runner's --csv
// records them. Taken only while someone looks: the trail survey costs
// more than a small world's step.
class TMeasuresSeries {
 public:
  // The measures in the runner's column order after the step column.
  static constexpr int kCount = 5;
  static const std::array<const char*, kCount> kTitles;  // "marked", "trails", ...

  using TRow = std::array<std::int64_t, kCount>;

  // Starts a new series whose first row will be step firstStep.
  void Reset(long long firstStep);
  // After a step: the marked count it returned and the world it left.
  void Add(int marked, const torvella::TWorld& world);
  long long FirstStep() const { return firstStep_; }
  long long Size() const { return static_cast<long long>(rows_.size()); }
  const TRow& Row(long long i) const { return rows_[static_cast<std::size_t>(i)]; }

  // The rows as the runner's --csv writes them, header first.
  std::string Csv() const;

 private:
  long long firstStep_ = 0;
  std::vector<TRow> rows_;
  std::vector<int> agentCells_;
  torvella::lab::TTrailSurveyor surveyor_;
};
