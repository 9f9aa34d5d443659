/*
 * Turns an engine outcome into a process exit status and words the notice for a stop request.
 */
#include "outcome.h"

namespace torvella::cli {

int ExitStatus(const lab::TOutcome& outcome) {
  switch (outcome.Kind) {
    case lab::EOutcome::kDone: return 0;
    // SIGINT, signal 2, gives 130.
    case lab::EOutcome::kStopped: return 128 + outcome.Signal;
    case lab::EOutcome::kRefused: return 2;
    case lab::EOutcome::kFailed: return 1;
  }
  // A kind without a case counts as failed.
  return 1;
}

std::string StoppingLine(std::string_view stopName, bool abandoning) {
  return std::string(stopName) + (abandoning ? ": abandoning the runs under way"
                                             : ": finishing the runs under way (Ctrl-C again abandons them)");
}

}  // namespace torvella::cli
