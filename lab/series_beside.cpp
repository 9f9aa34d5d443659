#include "series_beside.h"

#include <algorithm>

#include "threads.h"

namespace torvella::lab {

bool TSeriesBeside::Available() { return kThreads && std::thread::hardware_concurrency() > 1; }

TSeriesBeside::TSeriesBeside(TSink sink) : sink_(std::move(sink)), slots_(static_cast<std::size_t>(kSlots)) {
  thread_ = std::thread([this] { Work(); });
}

TSeriesBeside::~TSeriesBeside() {
  closing_.store(true);
  WakeWorker();
  thread_.join();
}

// Each thread, before it sleeps, says so and then looks again at what
// would wake it; the other, after it changes that, looks whether it
// sleeps. With every step of both in one order (sequentially consistent
// atomics) one of them sees the other's change, so no wake-up is lost.
// The sleeper holds the mutex from reading its count of wake-ups until
// the wait lets it go, and the waker takes it to raise the count, so the
// raise cannot fall between the sleeper's last look and its wait. Only
// the sleeping and the waking take the mutex, every half ring, never the
// slots.
void TSeriesBeside::WakeWorker() {
  if (workerSleeps_.load() && workerSleeps_.exchange(false)) {
    {
      const std::lock_guard lock(sleep_);
      ++workerWake_;
    }
    workerWakes_.notify_one();
  }
}

void TSeriesBeside::WakeRun() {
  if (runSleeps_.load() && runSleeps_.exchange(false)) {
    {
      const std::lock_guard lock(sleep_);
      ++runWake_;
    }
    runWakes_.notify_one();
  }
}

template <class F>
void TSeriesBeside::WaitForWorker(F&& ready) {
  while (!ready() && !failed_.load()) {
    std::unique_lock lock(sleep_);
    const unsigned wake = runWake_;
    runSleeps_.store(true);
    if (ready() || failed_.load()) {
      runSleeps_.store(false);
      break;
    }
    runWakes_.wait(lock, [&] { return runWake_ != wake; });
  }
}

void TSeriesBeside::ThrowIfFailed() {
  if (failed_.load()) std::rethrow_exception(error_);
}

void TSeriesBeside::Drain() {
  for (const long long done = done_.load(); drained_ < done; ++drained_) {
    sink_(slots_[static_cast<std::size_t>(drained_ % kSlots)].Row);
  }
}

void TSeriesBeside::Add(const TSeriesRow& row, const TMarkedCells& cells) {
  const long long handed = handed_.load(std::memory_order_relaxed);
  Drain();
  if (handed - drained_ >= kSlots) {
    // A full ring: wait until the grouping has worked half of it off.
    WaitForWorker([&] { return handed - done_.load() <= kSlots / 2; });
    ThrowIfFailed();
    Drain();
  }
  ThrowIfFailed();
  TSlot& s = slots_[static_cast<std::size_t>(handed % kSlots)];
  s.Row = row;
  s.Cols = cells.Cols;
  s.Rows = cells.Rows;
  const std::size_t words =
      (static_cast<std::size_t>(std::max(cells.Cols, 0)) * static_cast<std::size_t>(std::max(cells.Rows, 0)) + 63) / 64;
  s.Bits.assign(cells.Bits, cells.Bits + words);
  handed_.store(handed + 1);
  if (handed + 1 - done_.load() >= kSlots / 2) WakeWorker();
}

void TSeriesBeside::Flush() {
  const long long handed = handed_.load(std::memory_order_relaxed);
  flushTo_.store(handed);
  WakeWorker();
  WaitForWorker([&] { return done_.load() >= handed; });
  ThrowIfFailed();
  Drain();
}

void TSeriesBeside::Work() {
  long long done = 0;
  try {
    for (;;) {
      if (done == handed_.load()) {
        if (closing_.load()) return;
        std::unique_lock lock(sleep_);
        const unsigned wake = workerWake_;
        workerSleeps_.store(true);
        if (handed_.load() - done >= kSlots / 2 || flushTo_.load() > done || closing_.load()) {
          workerSleeps_.store(false);
          continue;
        }
        workerWakes_.wait(lock, [&] { return workerWake_ != wake; });
        continue;
      }
      if (closing_.load()) return;
      TSlot& s = slots_[static_cast<std::size_t>(done % kSlots)];
      const TTrailFigures f = surveyor_.Figures({s.Bits.data(), s.Cols, s.Rows});
      s.Row.Measures.Trails = f.Trails;
      s.Row.Measures.Largest = f.Largest;
      done_.store(++done);
      if (handed_.load() - done <= kSlots / 2 || done >= flushTo_.load()) WakeRun();
    }
  } catch (...) {
    error_ = std::current_exception();
    failed_.store(true);
    WakeRun();
  }
}

}  // namespace torvella::lab
