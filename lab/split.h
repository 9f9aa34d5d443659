#pragma once
#include <string>
#include <vector>

namespace torvella::lab {

// The parts of text between separators, empty ones included: "a,,b" is
// "a", "", "b", and "" is one empty part. Every comma-separated file the
// runner reads (results, designs) and every list it takes (sweep values,
// ranges) is cut with it; none of them quotes its fields.
inline std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const auto at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

}  // namespace torvella::lab
