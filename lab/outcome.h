#pragma once
// What the engine's work came to, as a value: each program that asks for
// work says it in its own way (an exit status and a line on a terminal, an
// exception in Python, a note on the page).
#include <string>

namespace torvella::lab {

// What kind of failure ended the work. The message says it to a person;
// the kind lets a program answer each its own way (Python raises
// MemoryError, ValueError or RuntimeError) without reading the message.
enum class EFailure {
  kFile,           // a file or directory could not be written, created or locked
  kResumeRefused,  // the file to resume from holds rows this sweep would not write
  kOutOfMemory,    // a run's world did not fit in memory
  kRun,            // a run failed otherwise, or no thread could be started
};

enum class EOutcome {
  kDone,     // every run complete and every file in place
  kStopped,  // a stop request ended it at a clean point
  kRefused,  // the request cannot be carried out as given (a resume of other rows)
  kFailed,   // a file could not be written, or a run failed
};

struct TOutcome {
  EOutcome Kind = EOutcome::kDone;
  // kRefused, kFailed: which failure (kResumeRefused for a refusal).
  EFailure Failure = EFailure::kRun;
  // kStopped: the signal that asked to stop (0: a stop request of
  // another kind).
  int Signal = 0;
  // kStopped, kRefused, kFailed: the line that says why, and what was
  // left where.
  std::string Message;

  bool Done() const { return Kind == EOutcome::kDone; }
  static TOutcome Stopped(int signal, std::string message) {
    return {EOutcome::kStopped, EFailure::kRun, signal, std::move(message)};
  }
  static TOutcome Failed(EFailure kind, std::string message) {
    return {kind == EFailure::kResumeRefused ? EOutcome::kRefused : EOutcome::kFailed, kind, 0, std::move(message)};
  }
};

}  // namespace torvella::lab
