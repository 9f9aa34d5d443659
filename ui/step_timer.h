#pragma once
#include <QBasicTimer>
#include <QTimer>
#include <chrono>

// A repeating precise timer that holds its average rate to the interval.
// A plain timer starts its next interval from the moment a late tick is
// handled, so every wake-up that comes late (a busy machine, a virtual
// one) costs a tick for good. This one counts ticks against the time since
// it was started and hands a missed one out at once, after the screen has
// been brought up to date. It makes up for at most kMaxBacklog ticks: after
// a longer stall it picks up the rhythm from then on rather than racing.
class TStepTimer : public QTimer {
  Q_OBJECT

 public:
  // Late ticks made up for at most: 20 ms of them at the 1 ms interval.
  static constexpr int kMaxBacklog = 20;

  explicit TStepTimer(QObject* parent = nullptr);

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  using TClock = std::chrono::steady_clock;
  void Wake();
  void Deliver();

  QBasicTimer catchUp_;
  int runId_ = -1;          // timer id of the run the schedule belongs to
  TClock::time_point start_;
  long long delivered_ = 0;  // ticks handed out in this run
};
