#include "step_timer.h"

#include <QTimerEvent>
#include <algorithm>

#include "speed_pace.h"

TStepTimer::TStepTimer(QObject* parent) : QTimer(parent) {}

void TStepTimer::SetPace(int ticksPerSecond) {
  pace_ = std::clamp(ticksPerSecond, torvella::kMinStepsPerSecond, torvella::kMaxStepsPerSecond);
  flatOut_ = false;
  Rearm(std::max(1, 1000 / pace_));
}

void TStepTimer::SetFlatOut() {
  flatOut_ = true;
  pace_ = 0;
  Rearm(0);
}

void TStepTimer::Rearm(int interval) {
  // setInterval restarts an active timer, which starts a new schedule.
  const bool active = isActive();
  setInterval(interval);
  if (active && !isActive()) start();
  runId_ = -1;
}

TStepTimer::TClock::duration TStepTimer::Period() const {
  if (pace_ > 0) return std::chrono::duration_cast<TClock::duration>(std::chrono::nanoseconds(1'000'000'000LL / pace_));
  return std::chrono::milliseconds(interval() > 0 ? interval() : 1);
}

void TStepTimer::timerEvent(QTimerEvent* event) {
  if (event->timerId() == catchUp_.timerId()) {
    catchUp_.stop();
    if (isActive() && timerId() == runId_) Wake();
    return;
  }
  if (event->timerId() == timerId()) {
    if (flatOut_) {
      Deliver();
      return;
    }
    Wake();
    return;
  }
  QTimer::timerEvent(event);
}

void TStepTimer::Wake() {
  const auto now = TClock::now();
  const auto period = Period();
  if (timerId() != runId_) {
    // Started anew (every start gets a new id): the schedule begins now,
    // with this tick due.
    runId_ = timerId();
    start_ = now - period;
    delivered_ = 0;
  }
  const long long due = (now - start_) / period;
  if (delivered_ >= due) return;  // early wake-up: this tick was handed out already
  if (due - delivered_ > kMaxBacklog) delivered_ = due - kMaxBacklog;
  Deliver();
  ++delivered_;
  // Still behind: the next tick goes out as soon as the event loop has
  // painted what this one changed.
  if (isActive() && timerId() == runId_ && delivered_ < (TClock::now() - start_) / period) {
    catchUp_.start(0, this);
  }
}

void TStepTimer::Deliver() {
  // QTimer emits timeout for an event carrying its own id.
  QTimerEvent tick(timerId());
  QTimer::timerEvent(&tick);
}
