// The speed control: its settings, the flat-out batch's time budget and
// the rate read-out, and that a flat-out frame shows exactly what
// step-by-step running shows at the same step.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "suites.h"
#include "ui/command_line.h"
#include "ui/rchart.h"
#include "ui/speed_control.h"
#include "ui/speed_pace.h"
#include "ui/threshold_bar.h"
#include "ui_test_support.h"

using torvella::TSpeed;

// The first tests check the plain calculations with made-up times and need no window; the later
// ones check that the bar, the timer and the read-out follow them.
class TSpeedTest : public QObject {
  Q_OBJECT

 private slots:
  void PositionsRunFromSlowToFlatOut() {
    QCOMPARE(torvella::SpeedAtPosition(0), (TSpeed{1, false}));
    QCOMPARE(torvella::SpeedAtPosition(9), torvella::kDesignSpeed);
    QVERIFY(torvella::SpeedAtPosition(10).FlatOut);
    QVERIFY(torvella::SpeedAtPosition(99).FlatOut);
    // A position below the range is taken as the lowest, just as 99 above is taken as flat out.
    QCOMPARE(torvella::SpeedAtPosition(-3), (TSpeed{1, false}));
    // Going from a position to its speed and back must give the same position, or the bar would
    // jump when set from its own speed.
    for (int p = 0; p <= torvella::kFlatOutPosition; ++p)
      QCOMPARE(torvella::PositionOfSpeed(torvella::SpeedAtPosition(p)), p);
    // A speed between two positions shows at the lower one.
    QCOMPARE(torvella::PositionOfSpeed({300, false}), 7);
    // The caption tells the speed itself, not that of the position it is shown at.
    QCOMPARE(torvella::SpeedCaption({300, false}), std::string("300/s"));
    QCOMPARE(torvella::SpeedCaption(torvella::kFlatOut), std::string("max"));
    QCOMPARE(torvella::RateCaption(0), std::string("0 steps/s"));
    // A low rate keeps one decimal and a high one is shown whole; zero has no decimal either.
    QCOMPARE(torvella::RateCaption(1.04), std::string("1.0 steps/s"));
    QCOMPARE(torvella::RateCaption(61234.4), std::string("61234 steps/s"));
  }

  // With a period of 16 ms, the rows fit this rule: add showing and between, take the larger of
  // what is left of the period and five times the sum, and stop at 80 ms. For 4 + 6 ms, 6 ms are
  // left but five times the sum is 50 ms, so 50 it is. For 50 + 10 ms the 300 ms are cut to 80.
  void FlatOutBatchLeavesTheEventLoopItsShare_data() {
    QTest::addColumn<double>("showing");  // showing the last frame
    QTest::addColumn<double>("between");  // the event loop's time before this batch
    QTest::addColumn<double>("budget");
    // A negative showing time marks the row without an earlier batch.
    QTest::newRow("first batch: the whole period") << -1.0 << -1.0 << 0.016;
    QTest::newRow("a 1 ms frame and a 1 ms paint leave 14 ms") << 0.001 << 0.001 << 0.014;
    QTest::newRow("showing that costs most of the period: five times it") << 0.004 << 0.006 << 0.050;
    QTest::newRow("a very slow frame: capped for the controls' sake") << 0.050 << 0.010 << 0.080;
    QTest::newRow("input alone between two batches") << 0.0 << 0.0025 << 0.0135;
  }
  void FlatOutBatchLeavesTheEventLoopItsShare() {
    QFETCH(double, showing);
    QFETCH(double, between);
    QFETCH(double, budget);
    torvella::TFrameBudget b(0.016);
    double start = 1.0;
    if (showing >= 0) {
      // The earlier batch takes no time for its steps, so all the time up to its end counts as
      // showing. The next batch then starts after the pause given by between.
      b.BatchStarted(1.0);
      b.StepsDone(1.0);
      b.BatchEnded(1.0 + showing);
      start = 1.0 + showing + between;
    }
    b.BatchStarted(start);
    QVERIFY2(qAbs(b.Budget() - budget) < 1e-9, qPrintable(QString::number(b.Budget())));
    // Another step goes in only while it fits, judged by the last one.
    QVERIFY(b.MayStepAgain(start + budget / 2, budget / 4));
    // Half the budget is used, so a step of a quarter still fits (0.75) and one of 0.6 does not
    // (1.1). Past the end even a step that takes no time is refused.
    QVERIFY(!b.MayStepAgain(start + budget / 2, budget * 0.6));
    QVERIFY(!b.MayStepAgain(start + budget * 1.01, 0));
  }

  void RateIsTakenOverTheLastSeconds() {
    torvella::TRateMeter m(2.0);
    QVERIFY(!m.Rate());
    m.Add(0.0, 0);
    m.Add(0.1, 10);
    QVERIFY(!m.Rate());  // too short to tell
    m.Add(0.5, 50);
    QCOMPARE(*m.Rate(), 100.0);
    // A pace change: the old samples age out of the window.
    for (double t = 1.0; t <= 4.0; t += 0.5) m.Add(t, 50 + static_cast<long long>((t - 0.5) * 1000));
    QVERIFY(qAbs(*m.Rate() - 1000.0) < 1e-6);
    m.Reset();
    QVERIFY(!m.Rate());
  }

  void TheBarSetsTheTimersPace() {
    TQuietForm form;
    // The design: one step per 1 ms tick.
    QCOMPARE(Control<TSpeedControl>(*form, "Speed")->Bar->value(), 9);
    QCOMPARE(Control<TStepTimer>(*form, "Timer1")->interval(), 1);
    QVERIFY(!Control<TStepTimer>(*form, "Timer1")->FlatOut());
    Control<TSpeedControl>(*form, "Speed")->Bar->setValue(0);
    QCOMPARE(Control<TStepTimer>(*form, "Timer1")->Pace(), 1);
    // The interval is in milliseconds: one step a second waits 1000.
    QCOMPARE(Control<TStepTimer>(*form, "Timer1")->interval(), 1000);
    QCOMPARE(Control<TSpeedControl>(*form, "Speed")->Setting->text(), QString("1/s"));
    QVERIFY(!Control<TStepTimer>(*form, "Timer1")->isActive());  // a stopped run stays stopped
    Control<TSpeedControl>(*form, "Speed")->Bar->setValue(10);
    QVERIFY(Control<TStepTimer>(*form, "Timer1")->FlatOut());
    QCOMPARE(Control<TSpeedControl>(*form, "Speed")->Setting->text(), QString("max"));
    // The bar can only show position 7, but moving it there must not replace the speed: the pace
    // stays 300. The interval is a whole number of milliseconds, so 1000 / 300 = 3.33 becomes 3.
    Control<TSpeedControl>(*form, "Speed")->SetSpeed({300, false});
    QCOMPARE(Control<TStepTimer>(*form, "Timer1")->Pace(), 300);
    QCOMPARE(Control<TStepTimer>(*form, "Timer1")->interval(), 3);
    QCOMPARE(Control<TSpeedControl>(*form, "Speed")->Bar->value(), 7);
    Control<TSpeedControl>(*form, "Speed")->Bar->setValue(9);
    QCOMPARE(Control<TStepTimer>(*form, "Timer1")->interval(), 1);
    QVERIFY(form.Errors.isEmpty());
  }

  // The speed bar takes the threshold bars' keys; its page is a factor
  // of ten (1, 10, 100, 1000 steps a second, then flat out).
  void KeysMoveTheSpeedBarByLevelsAndDecades_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("setting");
    QTest::newRow("Right: the next level") << 3 << int(Qt::Key_Right) << "20/s";
    QTest::newRow("Down: the level below") << 3 << int(Qt::Key_Down) << "5/s";
    QTest::newRow("Page Up: ten times") << 3 << int(Qt::Key_PageUp) << "100/s";
    QTest::newRow("Page Down: a tenth") << 3 << int(Qt::Key_PageDown) << "1/s";
    // A page that would lead past either end of the bar stops at the end.
    QTest::newRow("Page Up from 1000/s: flat out") << 9 << int(Qt::Key_PageUp) << "max";
    QTest::newRow("Page Down from 2/s: the slowest") << 1 << int(Qt::Key_PageDown) << "1/s";
    QTest::newRow("End: flat out") << 0 << int(Qt::Key_End) << "max";
    QTest::newRow("Home: the slowest") << 9 << int(Qt::Key_Home) << "1/s";
  }
  void KeysMoveTheSpeedBarByLevelsAndDecades() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(QString, setting);
    TQuietForm form;
    Control<TSpeedControl>(*form, "Speed")->Bar->setValue(from);
    QTest::keyClick(Control<TSpeedControl>(*form, "Speed")->Bar, Qt::Key(key));
    QCOMPARE(Control<TSpeedControl>(*form, "Speed")->Setting->text(), setting);
    // After the key, the control's speed and the bar's position must still agree.
    QCOMPARE(Control<TSpeedControl>(*form, "Speed")->Speed(), torvella::SpeedAtPosition(Control<TSpeedControl>(*form, "Speed")->Bar->value()));
  }

  // A plain TForm1 is used because its timer must be left running. The 300 ms wait lies well
  // inside the first interval of 1000 ms.
  void ASlowPaceWaitsForItsFirstStep() {
    TForm1 form;
    Control<TSpeedControl>(form, "Speed")->Bar->setValue(0);  // one step a second
    QVERIFY(Control<TStepTimer>(form, "Timer1")->isActive());
    QTest::qWait(300);
    QCOMPARE(form.World().StepCount, 0);
  }

  // How far the fast form gets depends on the machine, so its step count is read once it has
  // stopped, and the slow form with the same seed is then clicked to exactly that step.
  void FlatOutShowsWhatStepByStepShows() {
    TWindowOptions o;
    o.Seed = 5;
    o.Paused = true;
    o.FlatOut = true;
    TForm1 fast(o);
    fast.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fast));
    // The form starts paused, so this click on the stop button sets it running; the one after the
    // wait stops it.
    Control<QPushButton>(fast, "B_stop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(fast.World().StepCount >= 1200, 30000);  // past a chart window
    QTest::mouseClick(Control<QPushButton>(fast, "B_stop"), Qt::LeftButton);
    QVERIFY(!Control<TStepTimer>(fast, "Timer1")->isActive());
    const int steps = fast.World().StepCount;
    // A batch still due in the event loop would add steps here, and the count below would differ.
    Settle();
    QCOMPARE(fast.World().StepCount, steps);
    QTRY_COMPARE(Control<TSpeedControl>(fast, "Speed")->ReadOut->text(), QString("stopped"));

    o.FlatOut = false;
    TForm1 slow(o);
    slow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slow));
    for (int i = 0; i < steps; ++i) Control<QPushButton>(slow, "B_oneStep")->click();
    Settle();
    QCOMPARE(Control<QLabel>(slow, "lbl_Steps")->text(), QString::number(steps));
    QCOMPARE(Control<QLabel>(fast, "lbl_Steps")->text(), Control<QLabel>(slow, "lbl_Steps")->text());
    QVERIFY(fast.Layers().ComposedPicture().Pixels() == slow.Layers().ComposedPicture().Pixels());
    QCOMPARE(Control<TRChart>(fast, "RChart1")->Picture(), Control<TRChart>(slow, "RChart1")->Picture());
    const QImage a = Screen(fast), b = Screen(slow);
    // Every third pixel in both directions is compared, 135 x 135 points, to keep the test short.
    for (int y = 0; y < 404; y += 3)
      for (int x = 0; x < 404; x += 3)
        QCOMPARE(ScreenPixelAtClient(a, fast, x, y), ScreenPixelAtClient(b, slow, x, y));
    const QRect chart = Control<TRChart>(fast, "RChart1")->geometry();
    QCOMPARE(a.copy(chart), b.copy(chart));
    // The series has an entry for each step, also for those inside a batch whose picture was never
    // shown.
    QCOMPARE(fast.Series().Size(), static_cast<long long>(steps));
  }

  void ReadOutShowsTheRateReached() {
    TWindowOptions o;
    // Not paused, so the run starts by itself and no button is needed.
    o.FlatOut = true;
    TForm1 form(o);
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(Control<TSpeedControl>(form, "Speed")->ReadOut->text().endsWith(" steps/s"), 10000);
    QVERIFY(form.TotalSteps() > 0);
  }
};

std::unique_ptr<QObject> MakeSpeedTest() { return std::make_unique<TSpeedTest>(); }

#include "speed_test.moc"
