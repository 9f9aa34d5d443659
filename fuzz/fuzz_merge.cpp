// Merge: any set of files is either refused with a reason or joined into
// one results file holding every run of one sweep once, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "lab/merge.h"
#include "lab/results.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Files are separated by a line "=====".
  std::vector<torvella::lab::TResultsText> files(1);
  const std::string all(reinterpret_cast<const char*>(data), size);
  std::size_t from = 0;
  for (;;) {
    const auto at = all.find("=====\n", from);
    files.back().Text = all.substr(from, at == std::string::npos ? std::string::npos : at - from);
    files.back().Name = "shard-" + std::to_string(files.size());
    if (at == std::string::npos) break;
    from = at + 6;
    files.emplace_back();
  }
  std::string merged;
  if (auto why = torvella::lab::MergeResults(files, merged)) {
    if (why->empty() || !merged.empty()) std::abort();
    return 0;
  }
  auto read = torvella::lab::ParseResults(merged, "merged", false, false);
  if (!std::holds_alternative<std::vector<torvella::lab::TResultRow>>(read)) std::abort();
  const auto& rows = std::get<std::vector<torvella::lab::TResultRow>>(read);
  if (rows.empty() || static_cast<long long>(rows.size()) != rows[0].Identity.TotalRuns) std::abort();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto& id = rows[k].Identity;
    if (id.Run != static_cast<long long>(k) || id.SweepId != rows[0].Identity.SweepId) std::abort();
  }
  return 0;
}
