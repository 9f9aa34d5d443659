#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "series_csv.h"
#include "trails.h"

namespace torvella::lab {

// Groups the trails of a run's recorded steps and writes their rows on a
// thread of its own, so that a run on a machine with a core to spare goes
// on stepping meanwhile. The run hands over, at each recorded step, the
// figures it has at hand and a copy of the marked cells; the rows come out
// in order and are the ones grouping in the run's own thread would write.
//
// The copies wait in a ring of a few dozen slots: the run stops only when
// the ring is full (the grouping has fallen behind), and the two threads
// wake each other only every half ring, since a wake-up costs more than a
// step of a small world.
class TSeriesBeside {
 public:
  // The rows go to `csv`, which nothing else writes to until Finish or
  // Abandon has returned.
  explicit TSeriesBeside(TSeriesCsv& csv);
  ~TSeriesBeside();
  TSeriesBeside(const TSeriesBeside&) = delete;
  TSeriesBeside& operator=(const TSeriesBeside&) = delete;

  // Whether this build and machine can run the grouping beside the run.
  static bool Available();

  // A recorded step. Throws what the thread beside met, if it failed.
  void Add(long long step, int marked, long long agentsOnTrails, long long totalChemical, const TMarkedCells& cells);
  // Waits until every row handed over is written; rethrows what the
  // thread beside met.
  void Finish();
  // Ends the thread without writing the rows still waiting.
  void Abandon();

 private:
  struct TSlot {
    long long Step = 0;
    int Marked = 0;
    long long AgentsOnTrails = 0;
    long long TotalChemical = 0;
    int Cols = 0, Rows = 0;
    std::vector<std::uint64_t> Bits;
  };
  static constexpr long long kSlots = 64;

  void Work();
  void Stop(bool writeAll);
  void WakeWorker();

  TSeriesCsv& csv_;
  TTrailSurveyor surveyor_;
  std::vector<TSlot> slots_;
  // Slots handed over and slots done, counted from the start; each
  // written by one thread only, and each on a cache line of its own so
  // that the writer's line is not taken from it at every read of the
  // other.
  alignas(64) std::atomic<long long> handed_{0};
  alignas(64) std::atomic<long long> done_{0};
  // What a sleeping thread waits on, and whether it sleeps.
  alignas(64) std::atomic<unsigned> workerWake_{0}, runWake_{0};
  std::atomic<bool> workerSleeps_{false}, runSleeps_{false};
  std::atomic<bool> closing_{false}, dropRest_{false}, failed_{false};
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace torvella::lab
