// A design table: any bytes give a design or one line saying what is wrong,
// in bounded memory, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <variant>

#include "lab/design.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  auto read = torvella::lab::ReadDesign(in, "fuzz.csv");
  if (auto* why = std::get_if<std::string>(&read)) {
    if (why->empty() || why->find('\n') != std::string::npos) std::abort();  // one line, always
  } else {
    const auto& d = std::get<torvella::lab::TDesign>(read);
    if (d.Rows.empty()) std::abort();
    for (const auto& row : d.Rows)
      if (row.size() != d.Names.size()) std::abort();
  }
  return 0;
}
