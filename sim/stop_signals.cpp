#include "stop_signals.h"

#include <atomic>

namespace torvella::sim {

namespace {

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
  requests.store(0);
  lastSignal.store(0);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &oldInt_);
  sigaction(SIGTERM, &action, &oldTerm_);
}

TStopSignals::~TStopSignals() {
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
}

int TStopSignals::Requests() { return requests.load(); }
int TStopSignals::LastSignal() { return lastSignal.load(); }

}  // namespace torvella::sim
