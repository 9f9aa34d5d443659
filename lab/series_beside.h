#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "series_row.h"
#include "trails.h"

namespace torvella::lab {

// Groups the trails of a run's recorded steps on a thread of its own, so
// that a run on a machine with a core to spare goes on stepping meanwhile.
// The run hands over, at each recorded step, the row as far as it has it
// (all but the trails and the largest trail) and a copy of the marked
// cells; the finished rows come back to the run's own thread, in order,
// through the sink, and are the ones grouping in the run's thread gives.
//
// The copies wait in a ring of a few dozen slots: the run stops only when
// the ring is full (the grouping has fallen behind), and the two threads
// wake each other only every half ring, since a wake-up costs more than a
// step of a small world.
class TSeriesBeside {
 public:
  using TSink = std::function<void(const TSeriesRow&)>;
  // The sink is called on the thread that calls Add, Drain and Flush.
  explicit TSeriesBeside(TSink sink);
  // Ends the thread; rows not yet through the sink are dropped.
  ~TSeriesBeside();
  TSeriesBeside(const TSeriesBeside&) = delete;
  TSeriesBeside& operator=(const TSeriesBeside&) = delete;

  // Whether this build and machine can group beside the run.
  static bool Available();

  // A recorded step. Hands the rows finished meanwhile to the sink; throws
  // what the thread beside met, if it failed.
  void Add(const TSeriesRow& row, const TMarkedCells& cells);
  // Hands the rows finished so far to the sink, without waiting.
  void Drain();
  // Waits until every row handed over is finished and hands them all to
  // the sink; throws what the thread beside met.
  void Flush();

 private:
  struct TSlot {
    TSeriesRow Row;
    int Cols = 0, Rows = 0;
    std::vector<std::uint64_t> Bits;
  };
  static constexpr long long kSlots = 64;

  void Work();
  void WakeWorker();
  void WakeRun();
  // Sleeps until `ready` holds, or the thread beside failed.
  template <class F>
  void WaitForWorker(F&& ready);
  void ThrowIfFailed();

  TSink sink_;
  TTrailSurveyor surveyor_;
  std::vector<TSlot> slots_;
  long long drained_ = 0;  // rows through the sink; the run's thread only
  // Slots handed over, slots finished, and how far the run waits for
  // them to be finished, counted from the start; each written by one
  // thread only, and each on a cache line of its own so that the
  // writer's line is not taken from it at every read of the other.
  alignas(64) std::atomic<long long> handed_{0};
  alignas(64) std::atomic<long long> done_{0};
  alignas(64) std::atomic<long long> flushTo_{0};
  // Whether a thread sleeps, and what it waits for: a count of wake-ups
  // (under the mutex) that its waker raises.
  alignas(64) std::atomic<bool> workerSleeps_{false}, runSleeps_{false};
  std::mutex sleep_;
  std::condition_variable workerWakes_, runWakes_;
  unsigned workerWake_ = 0, runWake_ = 0;
  std::atomic<bool> closing_{false}, failed_{false};
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace torvella::lab
