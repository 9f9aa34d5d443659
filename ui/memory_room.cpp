/*
 * Takes two bounds on further memory, one from the address-space limit and one from the machine's
 * free memory, and returns the smaller; a source that cannot be read adds no bound.
 */
#include "memory_room.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace torvella {

namespace {

// A field of /proc/meminfo, in bytes.
std::optional<std::uint64_t> MemInfo(const std::string& field) {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    // The colon makes the whole name match, not just the start of a longer one.
    if (line.rfind(field + ":", 0) != 0) continue;
    std::istringstream value(line.substr(field.size() + 1));
    std::uint64_t kilobytes = 0;
    if (value >> kilobytes) return kilobytes * 1024;
  }
  return std::nullopt;
}

// The address space this process holds now.
std::optional<std::uint64_t> AddressSpace() {
  std::ifstream in("/proc/self/statm");
  std::uint64_t pages = 0;
  if (!(in >> pages)) return std::nullopt;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

std::optional<std::uint64_t> MemoryRoom() {
  std::optional<std::uint64_t> room;
  const auto least = [&room](std::uint64_t bytes) { room = room ? std::min(*room, bytes) : bytes; };
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    if (const auto held = AddressSpace()) {
      const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
      // Both numbers are unsigned, so holding more than the limit would wrap to a huge room; it
      // counts as 0 instead.
      least(cap > *held ? cap - *held : 0);
    }
  }
  if (const auto available = MemInfo("MemAvailable")) least(*available + MemInfo("SwapFree").value_or(0));
  return room;
}

}  // namespace torvella
