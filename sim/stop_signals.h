#pragma once
#include <csignal>

namespace torvella::sim {

// While an object lives, SIGINT and SIGTERM no longer end the process but
// are counted, so that long work can stop at a clean point: the first
// request lets the work under way finish, a second one abandons it. The
// previous handlers come back on destruction. One object at a time.
class TStopSignals {
 public:
  TStopSignals();
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // Stop requests received so far.
  static int Requests();
  // The last signal received, 0 if none.
  static int LastSignal();

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

}  // namespace torvella::sim
