/*
 * Builds two lists of option names, each once on first call and then returned by reference, the
 * sweep's growing from a copy of the link's; the other two functions search and join such lists.
 */
#include "web/page_options.h"

#include <algorithm>

#include "cli/naming.h"
#include "model/parameters.h"

namespace torvella::web {

namespace {

// "--steps" as the runner spells it, without its dashes.
std::string Bare(lab::EInput input) {
  const std::string option = cli::RunnerNaming().Name(input);
  return option.substr(option.find_first_not_of('-'));
}

}  // namespace

const std::vector<std::string>& LinkOptions() {
  static const std::vector<std::string> options = [] {
    // The seed is placed first here, so the loop skips its table entry; otherwise it would be
    // listed twice.
    std::vector<std::string> o = {Bare(lab::EInput::kSeed), Bare(lab::EInput::kSteps)};
    for (const TParameter& p : Parameters())
      if (p.Id != EParameter::kSeed) o.push_back(p.Option);
    return o;
  }();
  return options;
}

const std::vector<std::string>& SweepOptions() {
  static const std::vector<std::string> options = [] {
    std::vector<std::string> o = LinkOptions();
    using E = lab::EInput;
    for (const E input : {E::kSweep, E::kRuns, E::kAverageFrom, E::kStopWhenFrozen, E::kRecordEvery})
      o.push_back(Bare(input));
    return o;
  }();
  return options;
}

bool Takes(const std::vector<std::string>& options, const std::string& name) {
  return std::find(options.begin(), options.end(), name) != options.end();
}

std::string NameList(const std::vector<std::string>& options, bool andLast) {
  std::string list;
  for (std::size_t i = 0; i < options.size(); ++i) {
    // The separator precedes every name but the first: with andLast, two names give "a and b",
    // while one name stands alone and an empty list gives an empty string.
    if (i > 0) list += andLast && i + 1 == options.size() ? " and " : ", ";
    list += options[i];
  }
  return list;
}

}  // namespace torvella::web
