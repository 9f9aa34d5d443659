#pragma once
#include <array>
#include <deque>
#include <optional>
#include <string>

// The run's speed, free of any toolkit: the settings the speed control
// offers, how long a flat-out batch of steps may last, and the rate the
// run actually reaches.
namespace torvella {

// A speed setting: a number of steps a second, handed out by the step
// timer, or flat out, as many steps as fit between two screen refreshes.
struct TSpeed {
  int StepsPerSecond = 1000;
  bool FlatOut = false;
  friend bool operator==(const TSpeed&, const TSpeed&) = default;
};

// The designed pace: one step for every 1 ms tick of the timer.
inline constexpr TSpeed kDesignSpeed{1000, false};
inline constexpr TSpeed kFlatOut{0, true};
inline constexpr int kMinStepsPerSecond = 1, kMaxStepsPerSecond = 1000;

// The control's positions from slow to flat out.
inline constexpr std::array<int, 10> kSpeedLevels = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
inline constexpr int kFlatOutPosition = static_cast<int>(kSpeedLevels.size());
// Three levels (1, 2, 5) to a factor of ten: what Page Up and Page Down
// move the control by.
inline constexpr int kPositionsPerDecade = 3;
TSpeed SpeedAtPosition(int position);
// The position showing a speed: flat out's, or the highest level not above
// the given steps a second.
int PositionOfSpeed(const TSpeed& speed);
// The setting as the control shows it: "1/s" ... "1000/s", "max".
std::string SpeedCaption(const TSpeed& speed);

// How long a flat-out batch of steps may run before the window shows the
// frame. Showing a frame costs the drawing of the agents, the paint and
// whatever input the event loop handles: the steps get the rest of a
// refresh period, but at least kStepShare times what showing costs (so
// that a large world still spends five sixths of its time stepping), and never more
// than kMaxBatch, so that the controls answer within a tenth of a second. Times are in seconds on any
// steady clock.
class TFrameBudget {
 public:
  static constexpr double kMaxBatch = 0.08;
  static constexpr double kStepShare = 5;
  explicit TFrameBudget(double refreshPeriod = 1.0 / 60);
  double RefreshPeriod() const { return period_; }
  void BatchStarted(double now);
  // Whether another step still fits into the batch, given the time the
  // last one took.
  bool MayStepAgain(double now, double lastStepTime) const;
  // The steps are done; the frame is being shown.
  void StepsDone(double now) { stepsDone_ = now; }
  void BatchEnded(double now);
  // The time the current batch may step.
  double Budget() const { return budget_; }

 private:
  double period_;
  double budget_;
  double started_ = 0;
  double stepsDone_ = 0;
  double showing_ = 0;  // what showing the last frame took
  std::optional<double> lastEnd_;
};

// Steps a second reached over the last few seconds: samples of the total
// step count, the oldest dropped once the rest spans the window.
class TRateMeter {
 public:
  explicit TRateMeter(double window = 2.0) : window_(window) {}
  void Reset() { samples_.clear(); }
  void Add(double now, long long totalSteps);
  // Steps a second between the oldest and the newest sample, once they
  // are at least a quarter second apart.
  std::optional<double> Rate() const;

 private:
  struct TSample {
    double Time;
    long long Steps;
  };
  double window_;
  std::deque<TSample> samples_;
};

// The rate as the read-out shows it: "0 steps/s", "1.5 steps/s",
// "61234 steps/s".
std::string RateCaption(double stepsPerSecond);

}  // namespace torvella
