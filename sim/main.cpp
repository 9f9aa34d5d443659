#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "cli/naming.h"
#include "cli/outcome.h"
#include "cli/world_arguments.h"
#include "console_report.h"
#include "lab/outputs.h"
#include "lab/single_run.h"
#include "lab/sweep.h"
#include "merge_command.h"
#include "messages.h"
#include "model/memory_need.h"
#include "model/version.h"
#include "options.h"

namespace {

// What went to standard output reached it: a full disk or a closed pipe
// is a failure, not a success.
int Flushed(int status) {
  std::cout.flush();
  if (std::cout) return status;
  torvella::sim::Say(std::cerr, "writing to standard output failed");
  return 1;
}

int Run(const std::vector<std::string>& args) {
  using namespace torvella::sim;
  using namespace torvella::lab;
  if (!args.empty() && args[0] == "merge") {
    return RunMerge(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
  }
  if (!args.empty() && args[0] == "plan") {
    auto request = ParsePlanOptions(std::vector<std::string>(args.begin() + 1, args.end()));
    if (auto* bad = std::get_if<TUsageError>(&request)) {
      std::cerr << "torvella-sim plan: " << bad->Message << '\n';
      return 2;
    }
    const auto& r = std::get<TPlanRequest>(request);
    if (r.Options.Help) {
      std::cout << PlanUsage();
      return Flushed(0);
    }
    std::cout << "torvella-sim";
    for (const auto& a : torvella::cli::RunnerArguments(MakePlan(*r.Options.Sweep()).Run(r.Run))) std::cout << ' ' << a;
    std::cout << '\n';
    return Flushed(0);
  }
  auto parsed = ParseRunOptions(args);
  if (auto* bad = std::get_if<TUsageError>(&parsed)) {
    Say(std::cerr, bad->Message);
    return 2;
  }
  const auto& options = std::get<TRunOptions>(parsed);
  if (options.Help) {
    std::cout << RunUsage();
    return Flushed(0);
  }
  if (options.Version) {
    std::cout << "torvella-sim " << torvella::kVersion << '\n';
    return Flushed(0);
  }
  const TNaming& names = torvella::cli::RunnerNaming();
  if (const TSweepRequest* sweep = options.Sweep()) {
    if (auto why = CheckOutputPaths(OutputPaths(*sweep, names))) {
      Say(std::cerr, *why);
      return 2;
    }
    if (auto why = CheckInputPaths(*sweep, names)) {
      Say(std::cerr, *why);
      return 2;
    }
    // From here on a signal that would end the process asks the work to
    // stop at a clean point instead, so that no file is left half written.
    TConsoleReport report(std::cerr);
    return torvella::cli::ExitStatus(RunSweep(*sweep, report));
  }
  const TRunRequest& run = options.Run();
  if (auto why = CheckOutputPaths(OutputPaths(run, names))) {
    Say(std::cerr, *why);
    return 2;
  }
  TConsoleReport report(std::cerr);
  // A world that takes gigabytes can take its time to build, or make the
  // machine swap: say so before it is built.
  const bool picture = !run.PngFile.empty() || !run.FramesDir.empty() || !run.VideoFile.empty();
  if (auto notice = torvella::LargeWorldNotice(run.Setup, picture)) Say(std::cerr, *notice);
  return torvella::cli::ExitStatus(RunSingle(run, report));
}

}  // namespace

int main(int argc, char** argv) {
  using torvella::sim::Say;
  std::ios::sync_with_stdio(false);
  // A file size limit (ulimit -f) then fails a write like a full disk does,
  // instead of killing the process halfway through a file.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // What escapes here ends the run with one line instead of an abort; the
  // files being written were dropped on the way out (their temporaries go
  // with the objects that held them), so every file is as it was.
  try {
    return Run(args);
  } catch (const std::bad_alloc&) {
    // Named as the runner names them, by its options.
    const torvella::lab::TNaming& names = torvella::cli::RunnerNaming();
    const auto option = [&](torvella::EParameter id) { return names.Parameter(torvella::Parameter(id)); };
    using E = torvella::EParameter;
    Say(std::cerr, "out of memory: the world of " + option(E::kWidth) + ", " + option(E::kHeight) + ", " +
                       option(E::kCellSize) + " and " + option(E::kAgents) + ", or the sweep of " +
                       names.Name(torvella::lab::EInput::kSweep) + " and " + names.Name(torvella::lab::EInput::kRuns) +
                       ", needs more memory than this machine gives");
  } catch (const std::system_error& e) {
    Say(std::cerr, std::string("the system refused: ") + e.what());
  } catch (const std::exception& e) {
    Say(std::cerr, std::string("failed: ") + e.what());
  }
  return 1;
}
