// A design table: any bytes give a design or one line saying what is wrong,
// in bounded memory, never a crash. A design that is read means the same
// written back plainly and written as a spreadsheet saves it (a byte-order
// mark, every value quoted, CRLF line ends).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <variant>

#include "cli/naming.h"
#include "lab/design.h"
#include "lab/sweep_plan.h"

namespace {

using torvella::lab::TDesign;

std::variant<TDesign, std::string> Read(const std::string& text) {
  std::istringstream in(text);
  return torvella::lab::ReadDesign(in, "fuzz.csv", torvella::cli::RunnerNaming());
}

std::string Write(const TDesign& d, const std::string& start, const std::string& quote, const std::string& end) {
  const auto line = [&](const auto& cells, const auto& text) {
    std::string s;
    for (std::size_t i = 0; i < cells.size(); ++i) s += (i ? "," : "") + quote + text(i) + quote;
    return s + end;
  };
  std::string out = start + line(d.Parameters, [&](std::size_t i) { return std::string(torvella::Parameter(d.Parameters[i]).Option); });
  for (const auto& row : d.Rows)
    out += line(row, [&](std::size_t i) { return torvella::ParameterText(torvella::Parameter(d.Parameters[i]), row[i]); });
  return out;
}

void ExpectSame(const TDesign& d, const std::string& text) {
  const auto again = Read(text);
  const auto* read = std::get_if<TDesign>(&again);
  if (!read || read->Parameters != d.Parameters || read->Rows != d.Rows) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto read = Read(std::string(reinterpret_cast<const char*>(data), size));
  if (auto* why = std::get_if<std::string>(&read)) {
    if (why->empty() || why->find('\n') != std::string::npos) std::abort();  // one line, always
    if (why->rfind("the design 'fuzz.csv'", 0) != 0) std::abort();          // naming the file
    return 0;
  }
  const auto& d = std::get<TDesign>(read);
  if (d.Rows.empty()) std::abort();
  for (const auto& row : d.Rows)
    if (row.size() != d.Parameters.size()) std::abort();
  ExpectSame(d, Write(d, "", "", "\n"));
  ExpectSame(d, Write(d, "\xEF\xBB\xBF", "\"", "\r\n"));
  return 0;
}
