#include "stop_signals.h"

#include <atomic>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

// Under Node.js no signal reaches WebAssembly, and a handler in JavaScript
// could not run while the runner holds the thread. The launcher
// (web/runner.js) runs the runner in a worker thread, takes the signals in
// its own and counts them in memory shared with this one: slot 0 the
// requests, slot 1 the last signal. Without the launcher nothing asks.
EM_JS(int, torvella_stop_count, (int slot), {
  const counts = Module['stopCounts'];
  return counts ? Atomics.load(counts, slot) : 0;
});
#endif

namespace torvella::sim {

#if !defined(__EMSCRIPTEN__)
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGUSR2, SIGXCPU, SIGALRM};

// Only lock-free atomics may be touched from a signal handler.
std::atomic<int> requests{0};
std::atomic<int> lastSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
  lastSignal.store(signal);
  requests.fetch_add(1);
}

}  // namespace
#endif

#if defined(__EMSCRIPTEN__)
TStopSignals::TStopSignals() = default;
TStopSignals::~TStopSignals() = default;
int TStopSignals::Requests() { return torvella_stop_count(0); }
int TStopSignals::LastSignal() { return torvella_stop_count(1); }
#else
TStopSignals::TStopSignals() {
  static_assert(std::size(kSignals) == kCount);
  requests.store(0);
  lastSignal.store(0);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kCount; ++i) {
    sigaction(kSignals[i], nullptr, &old_[i]);
    // A signal the caller chose to ignore (a sweep started with nohup, say)
    // stays ignored.
    if (old_[i].sa_handler == SIG_IGN) continue;
    sigaction(kSignals[i], &action, nullptr);
  }
}

TStopSignals::~TStopSignals() {
  for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &old_[i], nullptr);
}

int TStopSignals::Requests() { return requests.load(); }
int TStopSignals::LastSignal() { return lastSignal.load(); }
#endif
bool TStopSignals::Urgent() { return Requests() >= 2 || (Requests() > 0 && LastSignal() != SIGINT); }

std::string TStopSignals::Name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGXCPU: return "SIGXCPU";
    case SIGALRM: return "SIGALRM";
    default: return "signal " + std::to_string(signal);
  }
}

}  // namespace torvella::sim
