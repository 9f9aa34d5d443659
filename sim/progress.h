#pragma once
#include <chrono>
#include <string>

namespace torvella::sim {

// A one-line progress bar on standard error, shown only when standard error
// is a terminal and the work lasts long enough to be worth watching.
class TProgress {
 public:
  // Update looks at the clock only every checkEvery-th count, since that
  // costs more than a step. alreadyDone: work finished before this process
  // began, counted in the bar but not in the estimate of the time left.
  // show false keeps the bar hidden even on a terminal.
  TProgress(long long total, std::string unit, long long checkEvery = 64, long long alreadyDone = 0,
            bool show = true);
  void Update(long long done);
  void Finish();
  // Ends the bar's line so that a message can be printed below it; the bar
  // is drawn again on the next line by the next update. Once is enough:
  // a second Break before the next update prints nothing.
  void Break();

 private:
  void Draw(long long done);

  long long total_;
  std::string unit_;
  long long checkEvery_;
  long long alreadyDone_;
  bool terminal_;
  bool shown_ = false;
  bool lineOpen_ = false;  // the bar's line awaits its end
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace torvella::sim
