// The command line: any list of arguments is either options or one line
// saying what is wrong, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "sim/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Arguments are separated by NUL bytes, as in argv.
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  // A design table is a file the option names: reading whatever path the
  // fuzzer makes up (a device, a pipe) tests the machine, not the parser.
  for (const auto& a : args)
    if (a.find("--design") != std::string::npos || a.find("--de") == 0) return 0;
  auto parsed = torvella::sim::ParseRunOptions(args);
  if (auto* bad = std::get_if<torvella::sim::TUsageError>(&parsed)) {
    if (bad->Message.empty()) std::abort();  // a refusal always says why
  }
  return 0;
}
