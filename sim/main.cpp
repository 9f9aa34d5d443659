#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "merge.h"
#include "model/version.h"
#include "options.h"
#include "single_run.h"
#include "sweep.h"

int main(int argc, char** argv) {
  using namespace torvella::sim;
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "merge") {
    return RunMerge(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
  }
  auto parsed = ParseRunOptions(args);
  if (auto* bad = std::get_if<TUsageError>(&parsed)) {
    std::cerr << "torvella-sim: " << bad->Message << '\n';
    return 2;
  }
  const auto& options = std::get<TRunOptions>(parsed);
  if (options.Help) {
    std::cout << RunUsage();
    return 0;
  }
  if (options.Version) {
    std::cout << "torvella-sim " << torvella::kVersion << '\n';
    return 0;
  }
  if (options.Sweep) return RunSweep(options, std::cerr);
  return RunSingle(options, std::cerr);
}
