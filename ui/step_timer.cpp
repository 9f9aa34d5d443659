#include "step_timer.h"

#include <QTimerEvent>

TStepTimer::TStepTimer(QObject* parent) : QTimer(parent) {}

void TStepTimer::timerEvent(QTimerEvent* event) {
  if (event->timerId() == catchUp_.timerId()) {
    catchUp_.stop();
    if (isActive() && timerId() == runId_) Wake();
    return;
  }
  if (event->timerId() == timerId()) {
    Wake();
    return;
  }
  QTimer::timerEvent(event);
}

void TStepTimer::Wake() {
  const auto now = TClock::now();
  const auto period = std::chrono::milliseconds(interval() > 0 ? interval() : 1);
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
