#pragma once
#include <cstdint>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "lab/request.h"
#include "model/parameters.h"

namespace torvella::sim {

// Everything the runner is told on its command line: the request it makes
// of the engine (one run, or a sweep of runs), and what the command line
// itself answers.
struct TRunOptions {
  std::variant<lab::TRunRequest, lab::TSweepRequest> Request;
  bool Help = false;
  bool Version = false;

  // The single run, or the settings every run of the sweep starts from.
  const lab::TRunRequest& Run() const {
    const auto* sweep = Sweep();
    return sweep ? sweep->Run : std::get<lab::TRunRequest>(Request);
  }
  // The sweep, or nullptr for a single run.
  const lab::TSweepRequest* Sweep() const { return std::get_if<lab::TSweepRequest>(&Request); }
};

// A refused command line: one line naming the option and what it accepts.
struct TUsageError {
  std::string Message;
};

// Parses argv[first..]; returns the options or the reason they were refused.
// Both "--name value" and "--name=value" are accepted.
std::variant<TRunOptions, TUsageError> ParseRunOptions(const std::vector<std::string>& args);

// torvella-sim plan [sweep options] --run K: the options of a sweep and
// the run asked for. The options are checked as a sweep's.
struct TPlanRequest {
  TRunOptions Options;
  long long Run = 0;
};
std::variant<TPlanRequest, TUsageError> ParsePlanOptions(const std::vector<std::string>& args);

std::string RunUsage();
// What `plan --help` prints.
std::string PlanUsage();

// Every option ParseRunOptions takes, flags included, as it spells them.
std::vector<std::string> RunOptionNames();

}  // namespace torvella::sim
