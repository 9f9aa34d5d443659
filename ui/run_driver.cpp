/*
 * Turns the step timer's ticks into steps, frames and a measured rate. At a set pace a tick makes
 * one step; flat out it runs a batch bounded by the frame budget, then shows one frame. A separate
 * half-second timer samples the step total, which grows only through CountStep, so whoever makes a
 * step must report it there.
 */
#include "run_driver.h"

#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "speed_control.h"
#include "step_timer.h"

using namespace torvella;

namespace {

// The refresh period of the screen the window is on, for flat-out frames.
double RefreshPeriod(const QWidget* w) {
  const QScreen* screen = w->screen();
  const double rate = screen ? screen->refreshRate() : 60.0;
  // A rate outside 24 to 500 counts as 60, so a reported 0 never reaches the division.
  return 1.0 / (rate >= 24 && rate <= 500 ? rate : 60.0);
}

}  // namespace

TRunDriver::TRunDriver(TStepTimer* timer, TSpeedControl* speed, QWidget* window, THooks hooks)
    : QObject(window), timer_(timer), speed_(speed), window_(window), hooks_(std::move(hooks)) {
  clock_.start();
  rateTimer_ = new QTimer(this);
  rateTimer_->setInterval(500);
  connect(rateTimer_, &QTimer::timeout, this, [this] { UpdateRate(); });
  rateTimer_->start();
}

void TRunDriver::Tick() {
  if (timer_->FlatOut()) {
    RunBatch();
  } else {
    hooks_.Step();
  }
}

void TRunDriver::RunBatch() {
  budget_.BatchStarted(Now());
  batching_ = true;
  // However the batch ends, also by a step's error, the frame shows the
  // last step done.
  struct TEndBatch {
    TRunDriver* Driver;
    // StepsDone and BatchEnded bracket ShowFrame to time it for the next batch's budget. ShowFrame
    // must not throw, as it runs in a destructor.
    ~TEndBatch() {
      Driver->batching_ = false;
      Driver->budget_.StepsDone(Driver->Now());
      Driver->hooks_.ShowFrame();
      Driver->budget_.BatchEnded(Driver->Now());
    }
  } endBatch{this};
  double last = Now();
  for (;;) {
    // The first step runs before the budget is asked, so even a step longer than the budget gets
    // done.
    hooks_.Step();
    const double now = Now();
    const double stepTime = now - last;
    last = now;
    if (!hooks_.CanStep() || !timer_->isActive() || !budget_.MayStepAgain(now, stepTime)) break;
  }
}

void TRunDriver::UpdateRate() {
  if (!timer_->isActive()) {
    rate_.Reset();
    speed_->ShowStopped();
    return;
  }
  rate_.Add(Now(), totalSteps_);
  if (const auto r = rate_.Rate()) speed_->ShowRate(*r);
}

void TRunDriver::SetSpeed(const TSpeed& speed) {
  if (speed.FlatOut) {
    budget_ = TFrameBudget(RefreshPeriod(window_));
    timer_->SetFlatOut();
  } else {
    timer_->SetPace(speed.StepsPerSecond);
  }
  rate_.Reset();
}
