/*
 * Converts between bar positions and speeds, sets how long a flat-out batch may last and measures
 * the rate reached. The budget expects BatchStarted, MayStepAgain between steps, StepsDone, then
 * BatchEnded, because a batch's length comes from the times the previous one left behind.
 */
#include "speed_pace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace torvella {

TSpeed SpeedAtPosition(int position) {
  if (position >= kFlatOutPosition) return kFlatOut;
  return {kSpeedLevels[static_cast<std::size_t>(std::max(position, 0))], false};
}

int PositionOfSpeed(const TSpeed& speed) {
  if (speed.FlatOut) return kFlatOutPosition;
  int position = 0;
  for (int i = 0; i < kFlatOutPosition; ++i)
    if (kSpeedLevels[static_cast<std::size_t>(i)] <= speed.StepsPerSecond) position = i;
  return position;
}

std::string SpeedCaption(const TSpeed& speed) {
  if (speed.FlatOut) return "max";
  return std::to_string(speed.StepsPerSecond) + "/s";
}

TFrameBudget::TFrameBudget(double refreshPeriod) : period_(refreshPeriod), budget_(refreshPeriod) {}

void TFrameBudget::BatchStarted(double now) {
  started_ = now;
  stepsDone_ = now;
  const double between = lastEnd_ ? std::max(0.0, now - *lastEnd_) : 0.0;
  const double overhead = between + showing_;
  // With a 16 ms period, 2 ms of overhead leaves 14 ms for steps; 10 ms gives 50, five times the
  // overhead; 20 ms would give 100 and is cut to 80.
  budget_ = std::min(std::max(period_ - overhead, kStepShare * overhead), kMaxBatch);
}

bool TFrameBudget::MayStepAgain(double now, double lastStepTime) const {
  return now - started_ + lastStepTime <= budget_;
}

void TFrameBudget::BatchEnded(double now) {
  showing_ = std::max(0.0, now - stepsDone_);
  lastEnd_ = now;
}

void TRateMeter::Add(double now, long long totalSteps) {
  // The oldest sample goes only once the second is itself a full window old, so trimming never
  // leaves a span shorter than the window.
  samples_.push_back({now, totalSteps});
  while (samples_.size() > 2 && now - samples_[1].Time >= window_) samples_.pop_front();
}

std::optional<double> TRateMeter::Rate() const {
  if (samples_.size() < 2) return std::nullopt;
  const double span = samples_.back().Time - samples_.front().Time;
  if (span < 0.25) return std::nullopt;
  return static_cast<double>(samples_.back().Steps - samples_.front().Steps) / span;
}

std::string RateCaption(double stepsPerSecond) {
  char text[48];
  // From 9.95 up, one decimal would round to 10.0, so whole numbers take over here.
  if (stepsPerSecond < 9.95 && stepsPerSecond > 0) {
    std::snprintf(text, sizeof text, "%.1f steps/s", stepsPerSecond);
  } else {
    std::snprintf(text, sizeof text, "%.0f steps/s", std::max(0.0, stepsPerSecond));
  }
  return text;
}

}  // namespace torvella
