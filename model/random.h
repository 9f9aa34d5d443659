#pragma once
#include <cstdint>

namespace torvella {

// Where a re-seed takes its seed from: the clock, or a fixed seed so that a
// run can be repeated exactly (the runner's and the window's --seed, the
// window's seed entry, Python, every sweep).
struct TSeedSource {
  bool Fixed = false;
  std::uint32_t Seed = 0;

  static TSeedSource Clock() { return {}; }
  static TSeedSource FixedSeed(std::uint32_t s) { return {true, s}; }
};

// A seed from the clock: the low 32 bits of a nanosecond counter, fine
// enough that two re-seeds a moment apart differ.
std::uint32_t ClockSeed();

// The program's linear congruential generator. Every trajectory depends on
// the exact sequence it yields, so it must never be replaced by a library
// distribution.
class TRandom {
 public:
  explicit TRandom(TSeedSource source = TSeedSource::Clock()) : source_(source) {}

  // Uniform integer in 0..n-1: the state advances first, then the high
  // 32 bits of state * n are the result (both taken as unsigned).
  std::int32_t Random(std::int32_t n) {
    state_ = state_ * 134775813u + 1u;
    return static_cast<std::int32_t>(
        (static_cast<std::uint64_t>(state_) * static_cast<std::uint32_t>(n)) >> 32);
  }

  // Re-seed: a fixed source gives its seed every time, otherwise the clock.
  void Randomize();

  std::uint32_t State() const { return state_; }
  void SetState(std::uint32_t s) { state_ = s; }
  const TSeedSource& Source() const { return source_; }

 private:
  TSeedSource source_;
  std::uint32_t state_ = 0;
};

}  // namespace torvella
