#pragma once
#include <cstdint>
#include <optional>

namespace torvella {

// How many more bytes this process can still take: the least of what its
// address-space limit leaves and what the machine has free (memory the
// kernel can hand out at once, and swap). Nothing where neither can be
// read.
std::optional<std::uint64_t> MemoryRoom();

}  // namespace torvella
