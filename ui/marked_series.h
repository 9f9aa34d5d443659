#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/zigzag.h"

// Every step's marked count since the set-up, kept compact: a flat-out run
// makes tens of thousands of steps a second for as long as the window is
// open. The counts change little from one step to the next, so each is
// stored as its difference to the one before (model/zigzag.h): mostly
// one byte a step.
class TMarkedSeries {
 public:
  // Starts a new series whose first step will be numbered firstStep.
  void Reset(int firstStep);
  void Add(int marked);
  long long Size() const { return size_; }
  int FirstStep() const { return firstStep_; }

  // Calls f(step, marked) for every step in order.
  template <class F>
  void ForEach(F&& f) const {
    std::int64_t marked = 0;
    long long step = firstStep_;
    for (std::size_t i = 0; i < bytes_.size();) {
      marked += torvella::ReadZigZag(bytes_, i);
      f(step++, static_cast<int>(marked));
    }
  }

  // The series as the step and marked columns of the headless runner's
  // --csv: the header step,marked and then one row per step. Calls write(text) with pieces
  // of the text in order; returns false as soon as write does.
  template <class W>
  bool WriteCsv(W&& write) const {
    std::string chunk = "step,marked\n";
    bool ok = true;
    ForEach([&](long long step, int marked) {
      if (!ok) return;
      chunk += std::to_string(step);
      chunk += ',';
      chunk += std::to_string(marked);
      chunk += '\n';
      if (chunk.size() >= kChunk) {
        ok = write(chunk);
        chunk.clear();
      }
    });
    return ok && (chunk.empty() || write(chunk));
  }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  std::vector<std::uint8_t> bytes_;
  long long size_ = 0;
  int firstStep_ = 0;
  std::int64_t last_ = 0;
};
