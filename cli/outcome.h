#pragma once
// What the engine's outcome means on a command line.
#include <string>
#include <string_view>

#include "lab/outcome.h"

namespace torvella::cli {

// The runner's exit status: 0 done, 1 failed, 2 refused (as a refused
// command line), 128 + the signal when a stop request ended the work, as
// a shell reports a process that the signal ended.
int ExitStatus(const lab::TOutcome& outcome);

// What the runner says when a stop request arrives during a sweep: the
// runs under way finish, and a second Ctrl-C abandons them.
std::string StoppingLine(std::string_view stopName, bool abandoning);

}  // namespace torvella::cli
