#pragma once
#include <csignal>
#include <string>

namespace torvella::sim {

// While an object lives, the signals that would end the process (SIGINT,
// SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGUSR2, SIGXCPU, SIGALRM) no longer end
// it but are counted, so that long work can stop at a clean point and
// remove its temporaries. Ctrl-C lets the work under way finish, unless
// pressed twice; every other one of them asks to stop at once, since what
// sends them (a closed terminal, a scheduler, a processor-time limit) will
// not wait long. The previous handlers come back on destruction. One
// object at a time. In WebAssembly under Node.js the signals are taken by
// the runner's launcher (web/runner.js), which counts them for this class.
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
  // True when the work under way is to be abandoned rather than finished.
  static bool Urgent();
  // "SIGINT", "SIGHUP", ...
  static std::string Name(int signal);

 private:
  static constexpr int kCount = 8;
  struct sigaction old_[kCount] {};
};

}  // namespace torvella::sim
