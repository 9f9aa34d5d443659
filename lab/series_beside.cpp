#include "series_beside.h"

#include <algorithm>

namespace torvella::lab {

namespace {

// Whether this build can start threads at all: WebAssembly built without
// them cannot.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

}  // namespace

bool TSeriesBeside::Available() { return kThreads && std::thread::hardware_concurrency() > 1; }

TSeriesBeside::TSeriesBeside(TSeriesCsv& csv) : csv_(csv), slots_(static_cast<std::size_t>(kSlots)) {
  thread_ = std::thread([this] { Work(); });
}

TSeriesBeside::~TSeriesBeside() {
  if (thread_.joinable()) Stop(false);
}

// Each thread, before it sleeps, says so and then looks again at what
// would wake it; the other, after it changes that, looks whether it
// sleeps. With every step of both in one order (sequentially consistent
// atomics) one of them sees the other's change, so no wake-up is lost.
void TSeriesBeside::WakeWorker() {
  if (workerSleeps_.exchange(false)) {
    workerWake_.fetch_add(1);
    workerWake_.notify_one();
  }
}

void TSeriesBeside::Add(long long step, int marked, long long agentsOnTrails, long long totalChemical,
                        const TMarkedCells& cells) {
  const long long handed = handed_.load(std::memory_order_relaxed);
  // A full ring: wait until the grouping has worked half of it off.
  while (handed - done_.load() >= kSlots) {
    if (failed_.load()) break;
    const unsigned wake = runWake_.load();
    runSleeps_.store(true);
    if (handed - done_.load() <= kSlots / 2 || failed_.load()) {
      runSleeps_.store(false);
      continue;
    }
    runWake_.wait(wake);
  }
  if (failed_.load()) std::rethrow_exception(error_);
  TSlot& s = slots_[static_cast<std::size_t>(handed % kSlots)];
  s.Step = step;
  s.Marked = marked;
  s.AgentsOnTrails = agentsOnTrails;
  s.TotalChemical = totalChemical;
  s.Cols = cells.Cols;
  s.Rows = cells.Rows;
  const std::size_t words =
      (static_cast<std::size_t>(std::max(cells.Cols, 0)) * static_cast<std::size_t>(std::max(cells.Rows, 0)) + 63) / 64;
  s.Bits.assign(cells.Bits, cells.Bits + words);
  handed_.store(handed + 1);
  if (handed + 1 - done_.load() >= kSlots / 2) WakeWorker();
}

void TSeriesBeside::Work() {
  long long done = 0;
  try {
    for (;;) {
      const long long handed = handed_.load();
      if (done == handed || dropRest_.load()) {
        if (closing_.load() && (handed_.load() == done || dropRest_.load())) return;
        const unsigned wake = workerWake_.load();
        workerSleeps_.store(true);
        if (handed_.load() - done >= kSlots / 2 || closing_.load()) {
          workerSleeps_.store(false);
          continue;
        }
        workerWake_.wait(wake);
        continue;
      }
      const TSlot& s = slots_[static_cast<std::size_t>(done % kSlots)];
      const TTrailFigures f = surveyor_.Figures({s.Bits.data(), s.Cols, s.Rows});
      csv_.Add(s.Step, s.Marked, f.Trails, f.Largest, s.AgentsOnTrails, s.TotalChemical);
      done_.store(++done);
      if (handed_.load() - done <= kSlots / 2 && runSleeps_.exchange(false)) {
        runWake_.fetch_add(1);
        runWake_.notify_one();
      }
    }
  } catch (...) {
    error_ = std::current_exception();
    failed_.store(true);
    if (runSleeps_.exchange(false)) {
      runWake_.fetch_add(1);
      runWake_.notify_one();
    }
  }
}

void TSeriesBeside::Stop(bool writeAll) {
  if (!writeAll) dropRest_.store(true);
  closing_.store(true);
  WakeWorker();
  thread_.join();
}

void TSeriesBeside::Finish() {
  if (thread_.joinable()) Stop(true);
  if (failed_.load()) std::rethrow_exception(error_);
}

void TSeriesBeside::Abandon() {
  if (thread_.joinable()) Stop(false);
}

}  // namespace torvella::lab
