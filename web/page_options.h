#pragma once
// The runner's options the page takes, by the runner's names without the
// leading dashes ("cell-size", "steps"): a link's and a sweep's, read from
// the parameter table and the runner's naming, so that a name or a list of
// names is never spelt here.
#include <string>
#include <vector>

namespace torvella::web {

// A link's: the world's parameters and the steps to run to.
const std::vector<std::string>& LinkOptions();
// A sweep's: a link's, then the sweep's own (its axes, runs and run rules).
const std::vector<std::string>& SweepOptions();
// Whether `name` is one of `options`.
bool Takes(const std::vector<std::string>& options, const std::string& name);
// "a, b, c and d" (andLast) or "a, b, c, d".
std::string NameList(const std::vector<std::string>& options, bool andLast);

}  // namespace torvella::web
