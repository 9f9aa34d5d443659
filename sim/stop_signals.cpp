#include "stop_signals.h"

#include <atomic>

namespace torvella::sim {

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
bool TStopSignals::Urgent() { return requests.load() >= 2 || (requests.load() > 0 && lastSignal.load() != SIGINT); }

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
