#pragma once
#include <string>
#include <vector>

namespace torvella::lab {

// The parts of text between separators, empty ones included: "a,,b" is
// "a", "", "b", and "" is one empty part. Every comma-separated file the
// runner reads (results, designs) and every list it takes (sweep values,
// ranges) is cut with it, and so are the tests' readers of those files. No
// value in them holds a comma, so none needs quoting; the quotes a
// spreadsheet puts around a design's values anyway are taken off after the
// cut (see design.cpp).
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
