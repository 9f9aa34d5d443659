#pragma once
#include <chrono>
#include <string>

namespace torvella::sim {

// A one-line progress bar on standard error, shown only when standard error
// is a terminal and the work lasts long enough to be worth watching.
class TProgress {
 public:
  TProgress(long long total, std::string unit);
  void Update(long long done);
  void Finish();

 private:
  void Draw(long long done);

  long long total_;
  std::string unit_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace torvella::sim
