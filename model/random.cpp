#include "random.h"

#include <chrono>

namespace torvella {

void TRandom::Randomize() {
  if (source_.Fixed) {
    state_ = source_.Seed;
    return;
  }
  // A fine-grained counter, so that the two re-seeds of one set-up, a
  // moment apart, give different seeds; only the low 32 bits matter.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  state_ = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

}  // namespace torvella
