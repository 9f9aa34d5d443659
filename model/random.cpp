#include "random.h"

#include <chrono>

namespace torvella {

void TRandom::Randomize() {
  if (source_.Fixed) {
    state_ = source_.Seed;
    return;
  }
  // Milliseconds of the steady clock, as a tick counter would give; only
  // the low 32 bits matter.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  state_ = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace torvella
