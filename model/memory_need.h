#pragma once
// How much memory a world takes, worked out from its set-up before it is
// built, so that a face can say so (or refuse it) before the building
// runs the machine or the page out of memory.
#include <cstdint>
#include <optional>
#include <string>

#include "model/world.h"

namespace torvella {

// About the most memory, in bytes, that a world of this set-up holds while
// it runs: its cells with everything a run files per cell, and its agents.
// With `picture`, also what drawing it takes: the layers it is drawn in,
// the agents' stamps, and a composed picture saved as a PNG. Rounded up
// from what such worlds were measured to hold, so that a world said to
// fit does. The set-up is one CheckSetup accepts.
std::uint64_t MemoryNeed(const TSetup& setup, bool picture);

// "3.4 GB", "250 MB" (a GB being 2^30 bytes).
std::string MemoryText(std::uint64_t bytes);

// "a world of 8192 x 8192 pixels in cells of 1 with 100 agents needs about
// 3.4 GB of memory", for a need worked out from MemoryNeed.
std::string MemoryNeedLine(const TSetup& setup, std::uint64_t need);

// A world needing more than this is worth a word before it is built.
inline constexpr std::uint64_t kLargeWorldBytes = std::uint64_t{1} << 30;

// MemoryNeedLine when the world needs more than kLargeWorldBytes.
std::optional<std::string> LargeWorldNotice(const TSetup& setup, bool picture);

}  // namespace torvella
