/*
 * Restarts the generator's state from a fixed seed, which repeats the same sequence, or from a
 * steady clock reading.
 */
#include "random.h"

#include <chrono>

namespace torvella {

void TRandom::Randomize() {
  if (source_.Fixed) {
    state_ = source_.Seed;
    return;
  }
  state_ = ClockSeed();
}

std::uint32_t ClockSeed() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

}  // namespace torvella
