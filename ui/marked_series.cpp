#include "marked_series.h"

void TMarkedSeries::Reset(int firstStep) {
  bytes_.clear();
  size_ = 0;
  firstStep_ = firstStep;
  last_ = 0;
}

void TMarkedSeries::Add(int marked) {
  const std::int64_t delta = static_cast<std::int64_t>(marked) - last_;
  std::uint64_t z = (static_cast<std::uint64_t>(delta) << 1) ^ static_cast<std::uint64_t>(delta >> 63);
  while (z >= 0x80) {
    bytes_.push_back(static_cast<std::uint8_t>(z | 0x80));
    z >>= 7;
  }
  bytes_.push_back(static_cast<std::uint8_t>(z));
  last_ = marked;
  ++size_;
}
