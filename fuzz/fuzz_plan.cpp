// "torvella-sim plan": any arguments give the command line of one run or
// one line saying what is wrong, never a crash; the line it gives parses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "sim/options.h"
#include "cli/world_arguments.h"
#include "lab/sweep.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvella::sim;
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  // A design is a file: reading made-up paths tests the machine.
  for (const auto& a : args)
    if (a.find("--de") != std::string::npos) return 0;
  auto request = ParsePlanOptions(args);
  if (auto* bad = std::get_if<TUsageError>(&request)) {
    if (bad->Message.empty()) std::abort();
    return 0;
  }
  const auto& r = std::get<TPlanRequest>(request);
  // Help names no sweep: the runner prints its usage and plans nothing.
  if (r.Options.Help) return 0;
  const auto single = torvella::cli::RunnerArguments(torvella::lab::MakePlan(*r.Options.Sweep()).Run(r.Run));
  // The run it names is a single run the runner accepts.
  if (std::holds_alternative<TUsageError>(ParseRunOptions(single))) std::abort();
  return 0;
}
