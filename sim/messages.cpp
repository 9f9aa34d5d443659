#include "messages.h"

namespace torvella::sim {

std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

void Say(std::ostream& err, std::string_view message, std::string_view prefix) {
  err << prefix << Printable(message) << '\n';
  err.flush();
}

}  // namespace torvella::sim
