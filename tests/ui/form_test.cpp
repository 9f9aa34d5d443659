// The main window: its controls as designed, the run controls, set-up,
// the entries and their errors, the threshold labels and the selection
// rule, the error box and closing.
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string_view>

#include "suites.h"
#include "ui/command_line.h"
#include "ui/form_layout.h"
#include "ui/memory_room.h"
#include "ui/rchart.h"
#include "ui_test_support.h"

// Drives the main window through Qt Test, finding controls by object name and checking the form,
// its world and its labels after clicks, keys and typed text. Each test builds its own form, so
// one window's state does not carry over to the next. A slot with a _data partner runs once per
// row of that table and fetches the columns by name. Tests of the live timer or the real error box
// use TForm1; those that need exact step counts or the error texts use TQuietForm, whose timer
// starts stopped and whose messages are read from Errors.
class TFormTest : public QObject {
  Q_OBJECT

 private slots:
  // The constructor has already armed the timer, but no event loop runs between it and the checks,
  // so no tick can fall in and StepCount is still 0.
  void StartsWithTheDesignedWindow() {
    TForm1 form;
    QCOMPARE(form.windowTitle(), QString("Torvella"));
    QCOMPARE(form.font().pixelSize(), 10);
    // Checked only where the font is installed, so the test also passes on machines without it.
    if (QFontDatabase::hasFamily("Tahoma")) QCOMPARE(form.font().family(), QString("Tahoma"));
    // Armed with the design: 1 ms, precise, on before the first tick.
    QVERIFY(Control<TStepTimer>(form, "Timer1")->isActive());
    QCOMPARE(Control<TStepTimer>(form, "Timer1")->interval(), 1);
    QCOMPARE(Control<TStepTimer>(form, "Timer1")->timerType(), Qt::PreciseTimer);
    QCOMPARE(Control<QLabel>(form, "Lbl_B")->text(), QString("25 Grad"));
    QCOMPARE(Control<QLabel>(form, "Lbl_wiggle")->text(), QString("0 Grad"));
    // The label still carries its design caption here; the first step replaces it with a number.
    QCOMPARE(Control<QLabel>(form, "lbl_Steps")->text(), QString("lbl_Steps"));
    QVERIFY(Control<QCheckBox>(form, "CB_mCent")->isChecked());
    QVERIFY(!Control<QCheckBox>(form, "CB_mCent")->isTristate());
    QVERIFY(Control<QRadioButton>(form, "rb_rulette")->isChecked());
    QVERIFY(!Control<QRadioButton>(form, "rb_hill")->isChecked());
    QCOMPARE(Control<QScrollBar>(form, "TrB_thresh")->value(), 25);
    QCOMPARE(Control<QScrollBar>(form, "SB_wiggle")->value(), 0);
    for (QScrollBar* bar : {Control<QScrollBar>(form, "TrB_thresh"), Control<QScrollBar>(form, "SB_wiggle")}) {
      QCOMPARE(bar->orientation(), Qt::Horizontal);
      QCOMPARE(bar->minimum(), 0);
      QCOMPARE(bar->maximum(), 180);
      QCOMPARE(bar->singleStep(), 1);
      QCOMPARE(bar->pageStep(), 5);
    }
    // FormCreate built the world from the design values.
    const auto& w = form.World();
    QVERIFY(w.HasWorld());
    QCOMPARE(w.CellSize, 4);
    // The drawing area is 404 pixels wide, and 404 / 4 gives exactly 101 cells a side.
    QCOMPARE(w.Cols, 101);
    QCOMPARE(w.Rows, 101);
    QCOMPARE(static_cast<int>(w.Agents.size()), 100);
    QCOMPARE(w.StepCount, 0);
    QVERIFY(!w.LeftDown && !w.RightDown);
    QVERIFY(Control<TDrawingPanel>(form, "ZeichenPanel")->isEnabled());
    QCOMPARE(Control<TRChart>(form, "RChart1")->Caption(), QString("sum of marked cells"));
  }

  void OuterSizeIsTheDesignSize() {
    TForm1 form;
    // Stopped at once so that no steps run while the window is being shown and measured.
    Control<TStepTimer>(form, "Timer1")->stop();
    form.show();
    // frameGeometry includes the frame the window system adds, which is known only once the window
    // is on screen. Measured earlier, the size could lack the title bar and borders.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Settle();
    QCOMPARE(form.frameGeometry().size(), QSize(750, 700));
  }

  // Every row of the layout table, with the caption each control shows
  // once the form is up.
  void PlacesEveryControl_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // The keys are string views, so the lookup compares the text of the names and not the
    // addresses of their pointers.
    const std::map<std::string_view, const char*> captions = {
        {"Label1", "angle threshold :"},
        {"Lbl_B", "25 Grad"},
        {"Label3", "wiggle threshold :"},
        {"Lbl_wiggle", "0 Grad"},
        {"RadioGroup1", "sniff chemicals with"},
        {"rb_rulette", "rulette wheel"},
        {"rb_hill", "hill climbing"},
        {"GroupBox1", "setup settings"},
        {"B_setup", "new Setup"},
        {"B_stop", "start / stop"},
        {"B_oneStep", "one step"},
        {"CB_mCent", "setup with ten spred centers"},
        {"Edit_anzAg", "100"},
        {"Lbl_TextAnzahl", ": number of agents for setup"},
        {"Edit_size", "4"},
        {"Label2", ": cell size -> number of cells "},
        {"GroupBox2", "timesteps"},
        {"lbl_Steps", "lbl_Steps"},
        {"B_savePicture", "save picture"},
        {"B_saveSeries", "save series"},
    };
    // A control with no entry in the map gets an empty caption. That suits scroll bars and panels,
    // for which the test below finds no text either.
    auto add = [&](const TPlace& p) {
      const auto caption = captions.find(p.Name);
      QTest::newRow(p.Name) << QString(p.Name)
                            << QString::fromUtf8(caption == captions.end() ? "" : caption->second);
    };
    for (const TPlace& p : kDesignedPlaces) add(p);
    // The groups laid out from a corner have no rectangle of their own.
    for (const TPlace& p : kAddedPlaces)
      if (p.Width > 0) add(p);
  }
  // Finds the layout row again from the name alone, then compares the parent, the place and the
  // caption of the live control with it.
  void PlacesEveryControl() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    const auto place = std::find_if(kDesignedPlaces.begin(), kDesignedPlaces.end(),
                                    [&](const TPlace& p) { return name == p.Name; });
    // The second search is dereferenced without a test for the end. This holds because the names
    // come from the same two tables, so a name absent from the designed places must be among the
    // added ones.
    const TPlace& row = place != kDesignedPlaces.end()
                            ? *place
                            : *std::find_if(kAddedPlaces.begin(), kAddedPlaces.end(),
                                            [&](const TPlace& p) { return name == p.Name; });
    const QRect geometry = row.Rect();
    TForm1 form;
    Control<TStepTimer>(form, "Timer1")->stop();
    auto* w = form.findChild<QWidget*>(name);
    // Must come before the first use of w: on a missing control it ends the test with the name in
    // the report.
    QVERIFY2(w, qPrintable(name));
    // The form's own controls sit on its page, which scrolls on small screens.
    QCOMPARE(w->parentWidget(), row.Parent ? form.findChild<QWidget*>(row.Parent) : form.Content());
    if (row.SizesItself) {
      // Labels keep their corner and take the size of their text.
      QCOMPARE(w->pos(), geometry.topLeft());
      auto* label = qobject_cast<QLabel*>(w);
      QVERIFY(label);
      QCOMPARE(w->size(), label->sizeHint());
    } else {
      QCOMPARE(w->geometry(), geometry);
    }
    // The seed in use is only known once the form has made it.
    if (name == "lbl_Seed") caption = QString("seed %1").arg(form.Seed());
    // Stays empty for a control that is none of the four kinds below, which then matches the empty
    // caption from the table.
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
    QCOMPARE(text, caption);
  }

  void TabsInTheDesignedOrder() {
    TForm1 form;
    Control<TStepTimer>(form, "Timer1")->stop();
    // The order matters, not just the membership: rb_hill comes near the end, well apart from
    // rb_rulette, although both are choices of one group.
    const QList<QWidget*> designed = {Control<TDrawingPanel>(form, "ZeichenPanel"), Control<QScrollBar>(form, "TrB_thresh"), Control<QScrollBar>(form, "SB_wiggle"), Control<QGroupBox>(form, "RadioGroup1"),
                                      Control<QRadioButton>(form, "rb_rulette"),   Control<QGroupBox>(form, "GroupBox1"),  Control<QPushButton>(form, "B_setup"),   Control<QPushButton>(form, "B_stop"),
                                      Control<QPushButton>(form, "B_oneStep"),    Control<QCheckBox>(form, "CB_mCent"),   Control<QLineEdit>(form, "Edit_anzAg"), Control<QLineEdit>(form, "Edit_size"),
                                      Control<QRadioButton>(form, "rb_hill"),      Control<QGroupBox>(form, "GroupBox2")};
    QList<QWidget*> chain;
    QWidget* w = Control<TDrawingPanel>(form, "ZeichenPanel");
    // Qt links the widgets of a window into a ring, including those that never take the focus. The
    // walk skips whatever is not in the designed list and ends when it is back at the panel or has
    // met every designed control.
    do {
      if (designed.contains(w) && !chain.contains(w)) chain << w;
      w = w->nextInFocusChain();
    } while (w != Control<TDrawingPanel>(form, "ZeichenPanel") && chain.size() < designed.size());
    QCOMPARE(chain, designed);
  }

  void StartStopToggleTheRun() {
    TForm1 form;
    QVERIFY(Control<TStepTimer>(form, "Timer1")->isActive());
    // The retry macro runs the event loop while it waits, which is what lets the timer tick.
    QTRY_VERIFY_WITH_TIMEOUT(form.World().StepCount >= 3, 10000);
    // No events are handled between reading the label and reading the counter, so a tick cannot
    // make the two differ.
    QCOMPARE(Control<QLabel>(form, "lbl_Steps")->text(), QString::number(form.World().StepCount));

    QTest::mouseClick(Control<QPushButton>(form, "B_stop"), Qt::LeftButton);
    QVERIFY(!Control<TStepTimer>(form, "Timer1")->isActive());
    const int stopped = form.World().StepCount;
    // Waiting handles events, so a timer that was still alive at its 1 ms interval would have
    // moved the counter by now.
    QTest::qWait(100);
    QCOMPARE(form.World().StepCount, stopped);

    // The second click goes on with the same world and counter.
    const auto* firstAgent = &form.World().Agents.front();
    QTest::mouseClick(Control<QPushButton>(form, "B_stop"), Qt::LeftButton);
    QVERIFY(Control<TStepTimer>(form, "Timer1")->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(form.World().StepCount > stopped + 2, 10000);
    // The first agent at the same address shows that the run resumed with the agents it had and
    // did not build a new set.
    QCOMPARE(&form.World().Agents.front(), firstAgent);
  }

  void OneStepAdvancesByExactlyOne() {
    TQuietForm form;
    QTest::mouseClick(Control<QPushButton>(*form, "B_oneStep"), Qt::LeftButton);
    QCOMPARE(form->World().StepCount, 1);
    QCOMPARE(Control<QLabel>(*form, "lbl_Steps")->text(), QString("1"));
    QTest::mouseClick(Control<QPushButton>(*form, "B_oneStep"), Qt::LeftButton);
    QCOMPARE(Control<QLabel>(*form, "lbl_Steps")->text(), QString("2"));
    QVERIFY(!Control<TStepTimer>(*form, "Timer1")->isActive());

    // While running, a click adds one step of its own and leaves the timer on.
    Control<TStepTimer>(*form, "Timer1")->start();
    // Two steps came from the clicks above, so a count over 4 takes at least three from the timer.
    QTRY_VERIFY_WITH_TIMEOUT(form->World().StepCount > 4, 10000);
    const int before = form->World().StepCount;
    // The click is delivered directly, without a turn of the event loop. The timer therefore
    // cannot tick between reading the count and comparing it, and exactly one more is a fair
    // demand even during a run.
    QTest::mouseClick(Control<QPushButton>(*form, "B_oneStep"), Qt::LeftButton);
    QCOMPARE(form->World().StepCount, before + 1);
    QVERIFY(Control<TStepTimer>(*form, "Timer1")->isActive());
    QVERIFY(form.Errors.isEmpty());
  }

  void NewSetupWhileStoppedKeepsTheCountShownUntilTheNextStep() {
    TQuietForm form;
    for (int i = 0; i < 3; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    QCOMPARE(Control<QLabel>(*form, "lbl_Steps")->text(), QString("3"));
    // Taken before the set-up, to show below that the Y axis keeps its top across it.
    const double yTop = form->Layers().Chart().Scale1Y.RangeHigh();
    Control<QLineEdit>(*form, "Edit_anzAg")->setText("7");
    Control<QCheckBox>(*form, "CB_mCent")->setChecked(false);
    Control<QLineEdit>(*form, "Edit_size")->setText("5");
    QTest::mouseClick(Control<QPushButton>(*form, "B_setup"), Qt::LeftButton);
    QVERIFY(form.Errors.isEmpty());
    const auto& w = form->World();
    QCOMPARE(static_cast<int>(w.Agents.size()), 7);
    QCOMPARE(w.CellSize, 5);
    // 404 / 5 is 80.8, and the grid has 81 cells a side, the last one only partly covered by the
    // drawing area.
    QCOMPARE(w.Cols, 81);
    QCOMPARE(w.StepCount, 0);
    // One centre in the middle, the untick taking effect at this set-up.
    int centres = 0;
    // The flags are added up as 0 or 1, so the sum is the number of centre cells.
    for (auto c : w.CellStore.IsCenter) centres += c;
    QCOMPARE(centres, 1);
    // With cells 0 to 80 on each side, 40 is the middle: 40 cells lie before it and 40 after.
    QVERIFY(w.Cells[40][40].IsCenter());
    // The counter is already 0, but the label keeps the old 3, because a step writes it and a
    // set-up does not.
    QCOMPARE(Control<QLabel>(*form, "lbl_Steps")->text(), QString("3"));
    QVERIFY(!Control<TStepTimer>(*form, "Timer1")->isActive());
    const auto& chart = form->Layers().Chart();
    // The X axis spans 0 to 1000 after a set-up, while the Y axis keeps the range it had reached.
    QCOMPARE(chart.Scale1X.RangeLow(), 0.0);
    QCOMPARE(chart.Scale1X.RangeHigh(), 1000.0);
    QCOMPARE(chart.Scale1Y.RangeHigh(), yTop);
    Control<QPushButton>(*form, "B_oneStep")->click();
    QCOMPARE(Control<QLabel>(*form, "lbl_Steps")->text(), QString("1"));
  }

  void NewSetupWhileRunningGoesOnWithTheNewWorld() {
    TForm1 form;
    // The old run must get past 20 first; otherwise a count below 20 after the click would not
    // prove that a new world had started from 0.
    QTRY_VERIFY_WITH_TIMEOUT(form.World().StepCount > 20, 10000);
    Control<QLineEdit>(form, "Edit_anzAg")->setText("3");
    QTest::mouseClick(Control<QPushButton>(form, "B_setup"), Qt::LeftButton);
    QVERIFY(Control<TStepTimer>(form, "Timer1")->isActive());
    QCOMPARE(static_cast<int>(form.World().Agents.size()), 3);
    QVERIFY(form.World().StepCount < 20);
    QTRY_VERIFY_WITH_TIMEOUT(form.World().StepCount >= 2, 10000);
    // Both sides are read afresh at each try, so the comparison can follow a counter that keeps
    // moving.
    QTRY_COMPARE_WITH_TIMEOUT(Control<QLabel>(form, "lbl_Steps")->text(), QString::number(form.World().StepCount), 10000);
  }

  void ClampsTheCellSizeEntry_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QStringList>("errors");
    // The clamp works on the value after each key: 1 is accepted, then 12 is above 10 and the
    // entry is rewritten to 10.
    QTest::newRow("12 becomes 10") << "12" << "10" << QStringList{};
    QTest::newRow("11 becomes 10") << "11" << "10" << QStringList{};
    QTest::newRow("0 becomes 1") << "0" << "1" << QStringList{};
    QTest::newRow("10 stays") << "10" << "10" << QStringList{};
    QTest::newRow("7 stays") << "7" << "7" << QStringList{};
    // The minus alone cannot be read as a number and gives the one error. With the 5 added the
    // value is -5, below the lowest size, and the text becomes 1.
    QTest::newRow("a lone minus is an error, -5 becomes 1")
        << "-5" << "1" << QStringList{"'-' is not a valid integer value."};
    // The dollar sign marks a hexadecimal number. Alone it is an error; $A is 10, just within the
    // range, so the text is left as typed.
    QTest::newRow("hexadecimal within range stays") << "$A" << "$A" << QStringList{"'$' is not a valid integer value."};
    // Each key is judged on the whole text so far, hence one message for a and another for ab.
    // Text that cannot be read is not rewritten.
    QTest::newRow("letters stay as typed")
        << "ab" << "ab" << QStringList{"'a' is not a valid integer value.", "'ab' is not a valid integer value."};
    QTest::newRow("a trailing blank is an error") << "3 " << "3 " << QStringList{"'3 ' is not a valid integer value."};
  }
  void ClampsTheCellSizeEntry() {
    QFETCH(QString, typed);
    QFETCH(QString, left);
    QFETCH(QStringList, errors);
    TQuietForm form;
    const auto chemicals = Chemicals(*form);
    // With the old 4 selected, the first key replaces it in a single change. The entry is never
    // empty on the way, so no message about an empty text is expected.
    Control<QLineEdit>(*form, "Edit_size")->selectAll();
    QTest::keyClicks(Control<QLineEdit>(*form, "Edit_size"), typed);
    QCOMPARE(Control<QLineEdit>(*form, "Edit_size")->text(), left);
    QCOMPARE(form.Errors, errors);
    // The entry acts only at the next set-up.
    QCOMPARE(form->World().CellSize, 4);
    QVERIFY(Chemicals(*form) == chemicals);
  }

  void EmptiedCellSizeEntryShowsTheErrorAndKeepsTheText() {
    TQuietForm form;
    Control<QLineEdit>(*form, "Edit_size")->selectAll();
    // Removes the selected text in one change, so exactly one error is due.
    QTest::keyClick(Control<QLineEdit>(*form, "Edit_size"), Qt::Key_Backspace);
    QCOMPARE(Control<QLineEdit>(*form, "Edit_size")->text(), QString());
    QCOMPARE(form.Errors, QStringList{"'' is not a valid integer value."});
    QCOMPARE(form->World().CellSize, 4);
  }

  void RefusedSetupKeepsTheRunningWorld_data() {
    QTest::addColumn<QString>("agents");
    QTest::addColumn<QString>("cellSize");
    QTest::addColumn<QString>("message");
    QTest::newRow("agent count not a number") << "abc" << "4" << "'abc' is not a valid integer value.";
    QTest::newRow("agent count empty") << "" << "4" << "'' is not a valid integer value.";
    // 99999999999 is far above 2147483647, the largest signed 32-bit value, and gets the same
    // message as text that is no number.
    QTest::newRow("agent count beyond 32 bits") << "99999999999" << "4" << "'99999999999' is not a valid integer value.";
    QTest::newRow("cell size not a number") << "100" << "x" << "'x' is not a valid integer value.";
    // Only the message for the empty cell size is expected; the refusal comes before the agent
    // count is looked at.
    QTest::newRow("both bad: the cell size is read first") << "abc" << "" << "'' is not a valid integer value.";
    // The core words this refusal; the row only insists it names the limit.
    QTest::newRow("more agents than the core's limit") << "10000001" << "4" << "<limit>";
  }
  void RefusedSetupKeepsTheRunningWorld() {
    QFETCH(QString, agents);
    QFETCH(QString, cellSize);
    QFETCH(QString, message);
    TQuietForm form;
    Control<QPushButton>(*form, "B_oneStep")->click();
    Control<QPushButton>(*form, "B_oneStep")->click();
    // The entries are filled by setText, which also sets off the cell-size handler. Its message
    // must be cleared before the click, as the list is later compared in full.
    Control<QLineEdit>(*form, "Edit_anzAg")->setText(agents);
    Control<QLineEdit>(*form, "Edit_size")->setText(cellSize);
    form.Errors.clear();  // the cell-size entry's own complaint
    const auto chemicals = Chemicals(*form);
    // The address of the agents' storage is kept as well as their number, since a rebuilt world
    // could also hold 100 agents.
    const auto* agentsBefore = form->World().Agents.data();
    if (message == "<limit>") {
      // Gets the expected wording from the core itself, with a count one above the limit as in the
      // table row. The form shows that text with a full stop added. The check for 10000000 also
      // fails if the core returned no refusal at all.
      torvella::TSetup tooMany;
      tooMany.AgentCount = torvella::kMaxAgents + 1;
      message = QString::fromStdString(torvella::TWorld::CheckSetup(tooMany).value_or("")) + ".";
      QVERIFY(message.contains("10000000"));
    }
    QTest::mouseClick(Control<QPushButton>(*form, "B_setup"), Qt::LeftButton);
    QCOMPARE(form.Errors, QStringList{message});
    const auto& w = form->World();
    QVERIFY(w.HasWorld());
    QCOMPARE(w.StepCount, 2);
    QCOMPARE(w.CellSize, 4);
    QCOMPARE(static_cast<int>(w.Agents.size()), 100);
    QCOMPARE(w.Agents.data(), agentsBefore);
    QVERIFY(Chemicals(*form) == chemicals);
    // And it runs on.
    Control<QPushButton>(*form, "B_oneStep")->click();
    // w still refers to the form's world, so it sees the step just made: two before the refusal
    // and one after it.
    QCOMPARE(w.StepCount, 3);
    QCOMPARE(Control<QLabel>(*form, "lbl_Steps")->text(), QString("3"));
  }

  void NoAgentsIsNoError() {
    TQuietForm form;
    // A negative count is a valid integer and passes as a request for no agents. The world must
    // still step and count with an empty list.
    Control<QLineEdit>(*form, "Edit_anzAg")->setText("-5");
    Control<QPushButton>(*form, "B_setup")->click();
    QVERIFY(form.Errors.isEmpty());
    QVERIFY(form->World().Agents.empty());
    Control<QPushButton>(*form, "B_oneStep")->click();
    QCOMPARE(Control<QLabel>(*form, "lbl_Steps")->text(), QString("1"));
  }

  void ThresholdLabelsFollowTheBars_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("shown");
    QTest::newRow("left end") << 0 << 0;
    QTest::newRow("middle") << 90 << 90;
    QTest::newRow("right end") << 180 << 180;
    // Qt holds a scroll bar's value within its range, so 250 arrives as 180 and, in the next row,
    // -3 as 0.
    QTest::newRow("beyond the right end") << 250 << 180;
    QTest::newRow("beyond the left end") << -3 << 0;
  }
  void ThresholdLabelsFollowTheBars() {
    QFETCH(int, position);
    QFETCH(int, shown);
    TQuietForm form;
    Control<QScrollBar>(*form, "TrB_thresh")->setValue(position);
    // At 0 and -3 this bar does not leave its starting value, so Qt reports no change; the label
    // and the control value must already be right.
    Control<QScrollBar>(*form, "SB_wiggle")->setValue(position);
    const QString text = QString::number(shown) + " Grad";
    QCOMPARE(Control<QLabel>(*form, "Lbl_B")->text(), text);
    QCOMPARE(Control<QLabel>(*form, "Lbl_wiggle")->text(), text);
    QCOMPARE(form->StepControls().AngleThreshold, shown);
    QCOMPARE(form->StepControls().Wiggle, shown);
  }

  void SwitchesTheSelectionRule() {
    TQuietForm form;
    QCOMPARE(form->StepControls().SelectionMode, torvella::kRouletteWheel);
    QTest::mouseClick(Control<QRadioButton>(*form, "rb_hill"), Qt::LeftButton);
    QVERIFY(Control<QRadioButton>(*form, "rb_hill")->isChecked());
    QVERIFY(!Control<QRadioButton>(*form, "rb_rulette")->isChecked());
    QCOMPARE(form->StepControls().SelectionMode, torvella::kHillClimbing);
    QTest::mouseClick(Control<QRadioButton>(*form, "rb_rulette"), Qt::LeftButton);
    QVERIFY(!Control<QRadioButton>(*form, "rb_hill")->isChecked());
    QCOMPARE(form->StepControls().SelectionMode, torvella::kRouletteWheel);
  }

  // The real box runs its own event loop inside setText, so the test cannot look at it from the
  // next line. A function queued beforehand does the looking and closes the box.
  void ErrorBoxIsModalAndTheRunGoesOnBehindIt() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    bool seen = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int stepsWhileOpen = 0;
    // Looks at the box from inside its own event loop, then closes it.
    std::function<void()> inspect = [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) {
        // The box may not be up yet, so the function queues itself again and returns to let the
        // event loop go on.
        QTimer::singleShot(20, &form, inspect);
        return;
      }
      seen = true;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      const int before = form.World().StepCount;
      // Waits in slices of 20 ms for three more steps, for about 10 seconds at the most. Each
      // slice handles events, which gives the timer its chance to tick.
      for (int waited = 0; waited < 10000 && form.World().StepCount < before + 3; waited += 20) QTest::qWait(20);
      stepsWhileOpen = form.World().StepCount - before;
      // Ends the box's event loop; only then does the setText call below return.
      box->button(QMessageBox::Ok)->click();
    };
    // Must be queued before the entry is changed, because that call does not return while the box
    // is open.
    QTimer::singleShot(0, &form, inspect);
    Control<QLineEdit>(form, "Edit_size")->setText("");  // the handler shows the box and waits
    QVERIFY(seen);
    QCOMPARE(title, QString("Torvella"));
    QCOMPARE(text, QString("'' is not a valid integer value."));
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY2(stepsWhileOpen > 0, "the timer stepped behind the box");
    QVERIFY(Control<TStepTimer>(form, "Timer1")->isActive());
    QCOMPARE(Control<QLineEdit>(form, "Edit_size")->text(), QString());
  }

  void ArrowKeysMoveTheBarsTheWayTheyPoint_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("value");  // from 90
    // The values follow from 90 with a single step of 1 and a page of 5: 91 or 89, and 95 or 85.
    QTest::newRow("Right raises") << int(Qt::Key_Right) << 91;
    QTest::newRow("Up raises") << int(Qt::Key_Up) << 91;
    QTest::newRow("Left lowers") << int(Qt::Key_Left) << 89;
    QTest::newRow("Down lowers") << int(Qt::Key_Down) << 89;
    QTest::newRow("Page Up raises a page") << int(Qt::Key_PageUp) << 95;
    QTest::newRow("Page Down lowers a page") << int(Qt::Key_PageDown) << 85;
    QTest::newRow("Home goes to 0") << int(Qt::Key_Home) << 0;
    QTest::newRow("End goes to 180") << int(Qt::Key_End) << 180;
  }
  void ArrowKeysMoveTheBarsTheWayTheyPoint() {
    QFETCH(int, key);
    QFETCH(int, value);
    TQuietForm form;
    for (QScrollBar* bar : {Control<QScrollBar>(*form, "TrB_thresh"), Control<QScrollBar>(*form, "SB_wiggle")}) {
      bar->setValue(90);
      QTest::keyClick(bar, Qt::Key(key));
      QCOMPARE(bar->value(), value);
    }
    // One check for each bar: the label belongs to TrB_thresh, the control value to SB_wiggle.
    QCOMPARE(Control<QLabel>(*form, "Lbl_B")->text(), QString::number(value) + " Grad");
    QCOMPARE(form->StepControls().Wiggle, value);
  }

  // A new Setup that could not fit is refused before the running world is
  // released, rather than end the program halfway through its building.
  void AWorldThatCannotFitIsRefusedAndTheOldOneRuns() {
    TQuietForm form;
    form->B_oneStepClick();
    form->B_oneStepClick();
    const auto agents = form->World().Agents.size();
    rlimit before{};
    // The old limits are kept so that they can be put back; the limit holds for the whole process,
    // not just for this form.
    QVERIFY(getrlimit(RLIMIT_AS, &before) == 0);
    // Room for another 256 MB at the most; 9,000,000 agents need far more.
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    // The first number in statm is the total size of the process's address space in pages, the
    // same quantity that RLIMIT_AS limits.
    QVERIFY(static_cast<bool>(statm >> pages));
    rlimit tight = before;
    // Present size in bytes plus 256 * 1048576 = 268435456. Only the soft limit is lowered, so the
    // process may raise it again afterwards.
    tight.rlim_cur = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
    QVERIFY(setrlimit(RLIMIT_AS, &tight) == 0);
    const auto room = torvella::MemoryRoom();
    QVERIFY(room && *room <= (std::uint64_t{256} << 20));
    // 9000000 is below the core's limit of 10000000 agents, so the refusal has to come from the
    // memory check and not from the count.
    Control<QLineEdit>(*form, "Edit_anzAg")->setText("9000000");
    Control<QLineEdit>(*form, "Edit_size")->setText("1");
    QString said;
    try {
      // Called directly and not through a click, so that the exception reaches the catch below
      // instead of ending up in the form's error list.
      form->B_setupClick();
    } catch (const torvella::TWorldError& e) {
      said = QString::fromStdString(e.what());
    }
    // Put back before the texts are checked: a failing check leaves the function at once, and the
    // tests after it would then run under the tight limit.
    QVERIFY(setrlimit(RLIMIT_AS, &before) == 0);
    // Only the start and the end of the message are fixed; the amounts between them are left open.
    QVERIFY2(said.startsWith("A world of 404 x 404 pixels in cells of 1 with 9000000 agents needs about "), qPrintable(said));
    QVERIFY2(said.endsWith("; the world on screen keeps running"), qPrintable(said));
    QCOMPARE(form->World().StepCount, 2);
    QCOMPARE(form->World().Agents.size(), agents);
  }

  void EnterClicksAFocusedButton() {
    TQuietForm form;
    // Return is the key of the main block and Enter the one of the number pad; Qt reports them as
    // different keys.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
      QTest::keyClick(Control<QPushButton>(*form, "B_oneStep"), Qt::Key(key));
      QTest::keyClick(Control<QPushButton>(*form, "B_stop"), Qt::Key(key));
      QVERIFY(Control<TStepTimer>(*form, "Timer1")->isActive());
      QTest::keyClick(Control<QPushButton>(*form, "B_stop"), Qt::Key(key));
      QVERIFY(!Control<TStepTimer>(*form, "Timer1")->isActive());
    }
    // One step from each round of the loop. The timer is on for a moment in each round, but no
    // event loop runs then, so it adds none.
    QCOMPARE(form->World().StepCount, 2);
    QTest::keyClick(Control<QPushButton>(*form, "B_oneStep"), Qt::Key_Space);
    QCOMPARE(form->World().StepCount, 3);
  }

  void CtrlQClosesTheWindowEscapeDoesNot() {
    TForm1 form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Escape is sent both to a child control and to the window itself, and neither may close the
    // form or stop the run.
    QTest::keyClick(Control<QPushButton>(form, "B_oneStep"), Qt::Key_Escape);
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    QVERIFY(Control<TStepTimer>(form, "Timer1")->isActive());
    QTest::keyClick(Control<QLineEdit>(form, "Edit_anzAg"), Qt::Key_Q, Qt::ControlModifier);  // also from an entry
    QVERIFY(!form.isVisible());
    QVERIFY(!Control<TStepTimer>(form, "Timer1")->isActive());
  }

  void TheSeedCanBeSelectedAndCopied() {
    const auto parsed = ParseWindowOptions({"--seed", "4031"});
    // std::get throws if the parser returned anything other than window options, so a rejected
    // command line fails the test here.
    TForm1 form(std::get<TWindowOptions>(parsed));
    Control<TStepTimer>(form, "Timer1")->stop();
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QLabel* seed = Control<QLabel>(form, "lbl_Seed");
    QCOMPARE(seed->text(), QString("seed 4031"));
    // A double click on the number takes the number.
    const int numberX = QFontMetrics(seed->font()).horizontalAdvance("seed 40");
    // The width of the text up to seed 40 puts the click in the middle of 4031, so the double
    // click selects that word and leaves out seed.
    QTest::mouseDClick(seed, Qt::LeftButton, Qt::NoModifier, QPoint(numberX, seed->height() / 2));
    QCOMPARE(seed->selectedText(), QString("4031"));
    // Cleared first, so that a 4031 left from earlier cannot make the check pass.
    QApplication::clipboard()->clear();
    QTest::keyClick(seed, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("4031"));
  }

  void ClosingStopsTheTimerBeforeTheWorldGoes() {
    // Held by pointer so that the form can be destroyed inside the test, with time left to see
    // what happens afterwards.
    auto form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_VERIFY_WITH_TIMEOUT(form->World().StepCount > 2, 10000);
    // close only hides the window here; the form and its world still exist, which is why the
    // counter can be read below.
    QVERIFY(form->close());
    QVERIFY(!Control<TStepTimer>(*form, "Timer1")->isActive());
    const int steps = form->World().StepCount;
    QTest::qWait(50);
    QCOMPARE(form->World().StepCount, steps);
    form.reset();  // FormDestroy releases the world; nothing may tick after
    // Handles events once more, so that a tick still pending would come up here and not in a later
    // test.
    QTest::qWait(20);
  }
};

// The caller owns the returned object and sees it only as a QObject, so the class needs no header.
std::unique_ptr<QObject> MakeFormTest() { return std::make_unique<TFormTest>(); }

#include "form_test.moc"
