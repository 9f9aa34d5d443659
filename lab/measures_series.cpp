/*
 * Keeps a run's five measures per step in two forms: packed differences for exact reading, and
 * blocks of low, high, first and last values for plotting. Rows measured on the spot and rows
 * handed back by the helper both end in AddRow, which updates the two forms together. Row and Csv
 * unpack through Decode, while ForEachRun chooses between unpacking and the blocks. A row measured
 * beside is visible only once it has come back, so Flush belongs before a reading that must be
 * complete.
 */
#include "lab/measures_series.h"

#include <algorithm>
#include <sstream>

#include "lab/run_meter.h"
#include "lab/series_csv.h"
#include "model/zigzag.h"

const std::array<const char*, TMeasuresSeries::kCount> TMeasuresSeries::kTitles = {
    "marked", "trails", "largest trail", "agents on trails", "total chemical"};
const std::array<const char*, TMeasuresSeries::kCount> TMeasuresSeries::kUnits = {"cells", "count", "cells", "agents",
                                                                                  "units"};

TMeasuresSeries::TMeasuresSeries() = default;
// beside_ is declared last and so destroyed first, while the members its callback writes to still
// exist.
TMeasuresSeries::~TMeasuresSeries() = default;

void TMeasuresSeries::Reset(long long firstStep) {
  // Rows of the world before are dropped with the thread.
  beside_.reset();
  firstStep_ = firstStep;
  size_ = 0;
  bytes_.clear();
  last_ = {};
  checkpoints_.clear();
  blockRows_ = 1;
  blocks_.clear();
  highest_ = {};
  // Both counters go on rising instead of starting over, so a number remembered from before the
  // reset cannot match.
  ++revision_;
  ++resets_;
}

void TMeasuresSeries::Add(int marked, const torvella::TWorld& world, bool beside) {
  using namespace torvella::lab;
  if (beside && !beside_ && TSeriesBeside::Available()) {
    beside_ = std::make_unique<TSeriesBeside>([this](const TSeriesRow& row) {
      const TStepMeasures& m = row.Measures;
      AddRow({m.Marked, m.Trails, m.Largest, m.AgentsOnTrails, m.TotalChemical});
    });
  }
  if (beside && beside_) {
    // What the runner records for a step, the trails to come.
    MeasureStepBeside(*beside_, 0, world, marked);
    return;
  }
  // Rows still out belong to earlier steps and must go in first, since each row is coded against
  // the one before it.
  Flush();
  const auto m = MeasureStep(world, marked, surveyor_);
  AddRow({m.Marked, m.Trails, m.Largest, m.AgentsOnTrails, m.TotalChemical});
}

void TMeasuresSeries::Flush() {
  if (beside_) beside_->Flush();
}

void TMeasuresSeries::AddRow(const TRow& row) {
  // Taken before the row is coded, so that Offset is where its bytes begin and Before is what its
  // differences build on.
  if (size_ % kCheckpoint == 0) checkpoints_.push_back({bytes_.size(), last_});
  for (int m = 0; m < kCount; ++m) {
    torvella::AppendZigZag(bytes_, row[m] - last_[m]);
    highest_[m] = size_ == 0 ? row[m] : std::max(highest_[m], row[m]);
  }
  last_ = row;

  if (size_ % blockRows_ == 0) {
    blocks_.push_back({row, row, row, row});
  } else {
    TBlock& b = blocks_.back();
    for (int m = 0; m < kCount; ++m) {
      b.Low[m] = std::min(b.Low[m], row[m]);
      b.High[m] = std::max(b.High[m], row[m]);
    }
    b.Last = row;
  }
  ++size_;
  ++revision_;
  // With single-row blocks, row 4097 makes 4097 blocks, which merge into 2049 of two rows, the
  // last half full; the next merge comes at 8194 rows.
  if (blocks_.size() > kMaxBlocks && size_ % blockRows_ == 0) Merge();
}

void TMeasuresSeries::Merge() {
  // Only once the last block is full: block k of the new length is blocks
  // 2k and 2k + 1 and starts at row k * BlockRows(); a last block without a
  // partner goes on filling up as the first half of a longer one.
  std::vector<TBlock> merged;
  merged.reserve(blocks_.size() / 2 + 1);
  for (std::size_t i = 0; i < blocks_.size(); i += 2) {
    TBlock b = blocks_[i];
    if (i + 1 < blocks_.size()) {
      const TBlock& n = blocks_[i + 1];
      for (int m = 0; m < kCount; ++m) {
        b.Low[m] = std::min(b.Low[m], n.Low[m]);
        b.High[m] = std::max(b.High[m], n.High[m]);
      }
      b.Last = n.Last;
    }
    merged.push_back(b);
  }
  blocks_ = std::move(merged);
  blockRows_ *= 2;
}

// Differences only add up from a checkpoint: for row 3000 it starts at row 2048 and unpacks 952
// rows before f sees one. f returns false to stop early.
template <class F>
void TMeasuresSeries::Decode(long long from, F&& f) const {
  if (from >= size_) return;
  const TCheckpoint& c = checkpoints_[static_cast<std::size_t>(from / kCheckpoint)];
  TRow row = c.Before;
  std::size_t i = c.Offset;
  for (long long r = from / kCheckpoint * kCheckpoint; r < size_; ++r) {
    for (int m = 0; m < kCount; ++m) row[m] += torvella::ReadZigZag(bytes_, i);
    if (r >= from && !f(row)) return;
  }
}

TMeasuresSeries::TRow TMeasuresSeries::Row(long long i) const {
  TRow found{};
  Decode(i, [&](const TRow& row) {
    found = row;
    return false;
  });
  return found;
}

std::string TMeasuresSeries::Csv() const {
  std::ostringstream out;
  torvella::lab::TSeriesCsv csv(out);
  long long step = firstStep_;
  Decode(0, [&](const TRow& r) {
    csv.Add(step++, static_cast<int>(r[0]), r[1], r[2], r[3], r[4]);
    return true;
  });
  return out.str();
}

void TMeasuresSeries::ForEachRun(long long from, long long to, long long exactRows,
                                 const std::function<void(long long, long long, const TBlock&)>& f) const {
  // An empty series makes `to` -1, so the clamped range is empty and f is not called.
  from = std::max(from, 0LL);
  to = std::min(to, size_ - 1);
  if (from > to) return;
  if (blockRows_ == 1 || to - from + 1 <= exactRows) {
    long long r = from;
    Decode(from, [&](const TRow& row) {
      f(r, r, TBlock{row, row, row, row});
      return ++r <= to;
    });
    return;
  }
  // With blocks of four rows, rows 5 to 10 give blocks 1 and 2, which are rows 4 to 11, or fewer
  // if the series ends sooner.
  for (long long k = from / blockRows_; k <= to / blockRows_; ++k)
    f(k * blockRows_, std::min(size_, (k + 1) * blockRows_) - 1, blocks_[static_cast<std::size_t>(k)]);
}
