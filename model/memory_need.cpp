#include "memory_need.h"

#include <cstdio>

#include "model/numeric.h"

namespace torvella {

namespace {

// Per cell: the store's seven 32-bit fields, its flag and bit sets, and
// the lists a run files marked cells in (which grow by doubling).
constexpr std::uint64_t kCellBytes = 40;
// Per agent: the agent with its last sensing, and the set-up's scratch.
constexpr std::uint64_t kAgentBytes = 96;
// Per pixel of a picture: the cell and agent layers, the composed picture
// and the PNG's rows on their way to the file.
constexpr std::uint64_t kPixelBytes = 20;
// Per agent of a picture: its stamp on the layer and its kept pose.
constexpr std::uint64_t kPictureAgentBytes = 72;
// What any world holds besides: the program, the grid's bookkeeping.
constexpr std::uint64_t kBaseBytes = std::uint64_t{16} << 20;

}  // namespace

std::uint64_t MemoryNeed(const TSetup& setup, bool picture) {
  const auto cols = static_cast<std::uint64_t>(RoundHalfEven(static_cast<double>(setup.Width) / setup.CellSize));
  const auto rows = static_cast<std::uint64_t>(RoundHalfEven(static_cast<double>(setup.Height) / setup.CellSize));
  const auto agents = static_cast<std::uint64_t>(setup.AgentCount > 0 ? setup.AgentCount : 0);
  std::uint64_t need = kBaseBytes + cols * rows * kCellBytes + agents * kAgentBytes;
  if (picture) {
    const auto pixels = static_cast<std::uint64_t>(setup.Width) * static_cast<std::uint64_t>(setup.Height);
    need += pixels * kPixelBytes + agents * kPictureAgentBytes;
  }
  return need;
}

std::string MemoryText(std::uint64_t bytes) {
  char text[64];
  if (bytes >= (std::uint64_t{1} << 30)) {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1 << 30));
  } else {
    std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>((bytes + (1 << 20) - 1) >> 20));
  }
  return text;
}

std::string MemoryNeedLine(const TSetup& setup, std::uint64_t need) {
  return "a world of " + std::to_string(setup.Width) + " x " + std::to_string(setup.Height) + " pixels in cells of " +
         std::to_string(setup.CellSize) + " with " + std::to_string(setup.AgentCount > 0 ? setup.AgentCount : 0) +
         " agents needs about " + MemoryText(need) + " of memory";
}

std::optional<std::string> LargeWorldNotice(const TSetup& setup, bool picture) {
  const std::uint64_t need = MemoryNeed(setup, picture);
  if (need <= kLargeWorldBytes) return std::nullopt;
  return MemoryNeedLine(setup, need);
}

}  // namespace torvella
