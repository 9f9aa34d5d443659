/*
 * Appends counts as differences; the first counts from 0, where ForEach starts too.
 */
#include "marked_series.h"

void TMarkedSeries::Reset(int firstStep) {
  bytes_.clear();
  size_ = 0;
  firstStep_ = firstStep;
  last_ = 0;
}

void TMarkedSeries::Add(int marked) {
  torvella::AppendZigZag(bytes_, static_cast<std::int64_t>(marked) - last_);
  last_ = marked;
  ++size_;
}
