#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace torvella::sim {

// torvella-sim merge [--out FILE] RESULTS...: joins the results files of
// the shards of one sweep into one, ordered by run index. Everything is
// read and checked before anything is written, so a refused merge writes
// nothing, and --out FILE is replaced whole or not at all. Returns the
// exit status; messages go to err.
int RunMerge(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The text of one results file and its name for messages.
struct TResultsText {
  std::string Name;
  std::string Text;
};

// The merge itself: every file must be a results file of one and the same
// sweep, and together they must hold each of its runs exactly once. Puts
// the joined file in `merged`, or returns the reason it was refused.
std::optional<std::string> MergeResults(const std::vector<TResultsText>& inputs, std::string& merged);

}  // namespace torvella::sim
