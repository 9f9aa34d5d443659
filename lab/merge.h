#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "request.h"
#include "results.h"

namespace torvella::lab {

// The text of one results file and its name for messages.
struct TResultsText {
  std::string Name;
  std::string Text;
};

// The merge itself: every file must be a results file of one and the same
// sweep, and together they must hold each of its runs exactly once. Puts
// the joined file in `merged` (and, where `rows` is given, its rows as
// values in run order), or returns the reason it was refused.
std::optional<std::string> MergeResults(const std::vector<TResultsText>& inputs, std::string& merged,
                                        std::vector<std::vector<TResultValue>>* rows = nullptr);

// Writes the merged text to outFile with its .meta.json (which records
// who asked, with the command, and the input files), both replaced
// together or neither; returns the reason on failure.
std::optional<std::string> WriteMerged(const std::string& outFile, const std::string& merged, const TOrigin& origin,
                                       const std::vector<std::string>& inputs);

}  // namespace torvella::lab
