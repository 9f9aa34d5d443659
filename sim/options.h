#pragma once
#include <cstdint>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "lab/request.h"
#include "model/parameters.h"

namespace torvella::sim {

// Everything one headless run is told on its command line: the request
// it makes of the engine, and what the command line itself answers.
struct TRunOptions : lab::TRunRequest {
  bool Help = false;
  bool Version = false;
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
