// The results reader: any text is either rows whose every field fits its
// column or one line saying what is wrong.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "lab/results.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool dropCutTail = data[0] & 1, emptyIsOk = data[0] & 2;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto read = torvella::lab::ParseResults(text, "fuzz.csv", dropCutTail, emptyIsOk);
  if (auto* why = std::get_if<std::string>(&read)) {
    if (why->empty()) std::abort();
    return 0;
  }
  const auto columns = torvella::lab::ResultColumns().size();
  for (const auto& row : std::get<std::vector<torvella::lab::TResultRow>>(read)) {
    std::size_t commas = 0;
    for (const char c : row.Line) commas += c == ',';
    const auto& id = row.Identity;
    if (commas + 1 != columns || id.Run < 0 || id.Run >= id.TotalRuns || id.SweepId.size() != 17) std::abort();
  }
  return 0;
}
