/*
 * Turns typed text into a 32-bit integer. TryStrToInt skips blanks, sign and prefix in that order,
 * gathers the digits in a 64-bit magnitude and applies the sign and the final range last. StrToInt
 * wraps it and turns an empty result into an exception.
 */
#include "integer_text.h"

#include <charconv>
#include <cstdint>

namespace torvella {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<int> TryStrToInt(const std::string& text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n) return std::nullopt;  // empty, a lone sign or a lone prefix

  std::uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const int digit = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Checking after each digit keeps the magnitude below 2^32 before the next multiplication, so
    // long input cannot overflow 64 bits.
    if (magnitude > 0xFFFFFFFFull) return std::nullopt;
  }
  if (hex) {
    const auto bits = static_cast<std::uint32_t>(magnitude);
    // Unsigned negation wraps modulo 2^32, so -$1 becomes 0xFFFFFFFF and reads as -1.
    const auto value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return value;
  }
  if (negative) {
    // The negative side reaches one further; 2147483648 is negated in 64 bits because int cannot
    // hold it.
    if (magnitude > 2147483648ull) return std::nullopt;
    return static_cast<int>(-static_cast<std::int64_t>(magnitude));
  }
  if (magnitude > 2147483647ull) return std::nullopt;
  return static_cast<int>(magnitude);
}

std::string InvalidIntegerMessage(const std::string& text) {
  return "'" + text + "' is not a valid integer value";
}

int StrToInt(const std::string& text) {
  if (auto v = TryStrToInt(text)) return *v;
  throw TConvertError(InvalidIntegerMessage(text));
}

}  // namespace torvella
