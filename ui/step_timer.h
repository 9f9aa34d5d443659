#pragma once
#include <QBasicTimer>
#include <QTimer>
#include <chrono>

// A repeating precise timer that holds its average rate to its pace.
// A plain timer starts its next interval from the moment a late tick is
// handled, so every wake-up that comes late (a busy machine, a virtual
// one) costs a tick for good. This one counts ticks against the time since
// it was started and hands a missed one out at once, after the screen has
// been brought up to date. It makes up for at most kMaxBacklog ticks: after
// a longer stall it picks up the rhythm from then on rather than racing.
//
// The pace is the interval (1 ms by design) unless SetPace gives a number
// of ticks a second; the timer then wakes every whole millisecond of the
// tick period, at most every millisecond, and hands out the ticks that are
// due, so that rates like 300 a second hold on average. Flat out it ticks
// whenever the event loop is idle.
class TStepTimer : public QTimer {
  Q_OBJECT

 public:
  // Late ticks made up for at most: 20 ms of them at the 1 ms interval.
  static constexpr int kMaxBacklog = 20;

  explicit TStepTimer(QObject* parent = nullptr);

  // Ticks a second (1..1000); an active timer goes on at the new pace.
  void SetPace(int ticksPerSecond);
  // A tick whenever the event loop has nothing else to do.
  void SetFlatOut();
  bool FlatOut() const { return flatOut_; }
  // Ticks a second; 0 when flat out.
  int Pace() const { return pace_; }

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  using TClock = std::chrono::steady_clock;
  void Wake();
  void Deliver();
  TClock::duration Period() const;
  void Rearm(int interval);

  QBasicTimer catchUp_;
  int runId_ = -1;          // timer id of the run the schedule belongs to
  TClock::time_point start_;
  long long delivered_ = 0;  // ticks handed out in this run
  int pace_ = 0;             // 0: the interval sets the pace
  bool flatOut_ = false;
};
