// Whole numbers: accepted text is a decimal number with at most one sign,
// and its value lies in the range asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  long long low = 0, high = 0;
  std::memcpy(&low, data, 8);
  std::memcpy(&high, data + 8, 8);
  const std::string text(reinterpret_cast<const char*>(data) + 16, size - 16);
  const auto value = torvella::ParseWhole(text, low, high);
  if (!value) return 0;
  if (*value < low || *value > high) std::abort();
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size()) std::abort();
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') std::abort();
  // The value is the one the digits spell.
  const std::string digits = text[0] == '+' ? text.substr(1) : text;
  if (std::strtoll(digits.c_str(), nullptr, 10) != *value) std::abort();
  return 0;
}
