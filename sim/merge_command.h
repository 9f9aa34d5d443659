#pragma once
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

}  // namespace torvella::sim
