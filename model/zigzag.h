#pragma once
// Whole numbers that are mostly small and of either sign (the change of a
// count from one step to the next), kept in few bytes: zig-zag folded so a
// small negative number is small too, then written in 7-bit groups, low
// group first, the high bit of each byte saying that another follows.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvella {

inline void AppendZigZag(std::vector<std::uint8_t>& bytes, std::int64_t value) {
  std::uint64_t z = (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
  while (z >= 0x80) {
    bytes.push_back(static_cast<std::uint8_t>(z | 0x80));
    z >>= 7;
  }
  bytes.push_back(static_cast<std::uint8_t>(z));
}

// The number that starts at bytes[at]; `at` is moved past it.
inline std::int64_t ReadZigZag(const std::vector<std::uint8_t>& bytes, std::size_t& at) {
  std::uint64_t z = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t b = bytes[at++];
    z |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
  }
  return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
}

}  // namespace torvella
