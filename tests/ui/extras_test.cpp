// What the window offers beyond its design: the seed entry, the runner's
// command for the world on screen, the help and the context menu.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "model/parameters.h"
#include "model/version.h"
#include "suites.h"
#include "ui/command_line.h"
#include "ui/rchart.h"
#include "ui/seed_entry.h"
#include "ui/speed_control.h"
#include "ui/threshold_bar.h"
#include "ui/window_help.h"
#include "ui/window_menu.h"
#include "ui/world_command.h"
#include "ui_test_support.h"

namespace {

// A file that can't be opened reads as empty, just like an empty file, so a caller comparing two
// files must first check that one of them holds something.
QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Only for arguments that the parser accepts: for any other result std::get throws, and the test
// fails there.
TWindowOptions Options(const QStringList& args) { return std::get<TWindowOptions>(ParseWindowOptions(args)); }

// Puts a form built from the given arguments in place of the base's. The timer is stopped at once,
// so the world steps only when a test clicks, and step counts stay exact. Error messages are
// collected in Errors instead of being shown. The lambda holds `this`, so the object must stay
// where it is while the form lives.
struct TOptionsForm : TQuietForm {
  explicit TOptionsForm(const QStringList& args) {
    Form = std::make_unique<TForm1>(Options(args));
    Control<TStepTimer>(*Form, "Timer1")->stop();
    Form->SetErrorReport([this](const QString& m) { Errors << m; });
  }
};

// The clipboard's command without its comment lines.
QStringList CommandWords(const QString& text) {
  QStringList words;
  // Splits at blanks with no regard for quotes, which is enough as long as no argument holds a
  // blank itself. The program's name stays as the first word.
  for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
    if (!line.startsWith('#')) words += line.split(' ', Qt::SkipEmptyParts);
  return words;
}

}  // namespace

// Each test builds its own form, so no world or setting passes from one to the next. The clipboard
// is shared by the whole program, though, so a test that reads it must first have it written anew.
class TExtrasTest : public QObject {
  Q_OBJECT

 private slots:
  // Typing a seed changes nothing by itself; B_setup reads the entry and starts a world with it.
  // The test follows that path for a typed seed, an empty entry and a seed made by the button or
  // the menu.
  void TheSeedEntryFeedsTheNextSetUp() {
    TOptionsForm form({"--seed", "12"});
    QCOMPARE(Control<TSeedEntry>(*form, "SeedEntry")->Entry->text(), QString("12"));
    QCOMPARE(form->Seed(), 12u);
    // The largest seed that fits in 32 unsigned bits; a signed conversion on the way would spoil
    // it.
    Control<TSeedEntry>(*form, "SeedEntry")->Entry->setText("4294967295");
    QCOMPARE(form->Seed(), 12u);  // only at the next set-up
    Control<QPushButton>(*form, "B_setup")->click();
    QCOMPARE(form->Seed(), 4294967295u);
    QCOMPARE(Control<QLabel>(*form, "lbl_Seed")->text(), QString("seed 4294967295"));
    // Empty: a new seed from the clock at every set-up.
    Control<TSeedEntry>(*form, "SeedEntry")->Entry->clear();
    Control<QPushButton>(*form, "B_setup")->click();
    const std::uint32_t first = form->Seed();
    // Lets the clock move on, since two set-ups at the same clock reading could get the same seed.
    QTest::qWait(2);
    Control<QPushButton>(*form, "B_setup")->click();
    QVERIFY(form->Seed() != first);
    QCOMPARE(Control<QLabel>(*form, "lbl_Seed")->text(), "seed " + QString::number(form->Seed()));
    // "new seed" puts one into the entry; the set-up takes it.
    Control<TSeedEntry>(*form, "SeedEntry")->NewSeed->click();
    // The seed is read from the entry before the set-up, so the comparison below shows that the
    // set-up took this one and did not make another.
    const auto fresh = ParseSeed(Control<TSeedEntry>(*form, "SeedEntry")->Entry->text());
    QVERIFY(fresh);
    Control<QPushButton>(*form, "B_setup")->click();
    QCOMPARE(form->Seed(), *fresh);
    // The menu's action does the same.
    Control<TSeedEntry>(*form, "SeedEntry")->Entry->clear();
    // The entry was emptied just before, so a seed found in it now can only come from the menu's
    // action.
    Control<TWindowMenu>(*form, "Menu")->NewSeed->trigger();
    QVERIFY(ParseSeed(Control<TSeedEntry>(*form, "SeedEntry")->Entry->text()));
    QVERIFY(form.Errors.isEmpty());
  }

  // Each text fails for its own reason. 4294967296 is one more than the largest seed and would
  // wrap round to 0 if it were merely cut to 32 bits.
  void ABadSeedIsRefusedAndChangesNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("letters") << "abc";
    QTest::newRow("negative") << "-1";
    QTest::newRow("beyond 32 bits") << "4294967296";
    QTest::newRow("a blank inside") << "12 3";
  }
  void ABadSeedIsRefusedAndChangesNothing() {
    QFETCH(QString, text);
    TOptionsForm form({"--seed", "8"});
    // Five steps give the world a state that an unwanted set-up would visibly lose: the step count
    // would no longer be 5 and the chemicals would differ.
    for (int i = 0; i < 5; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    const auto chemicals = Chemicals(*form);
    Control<TSeedEntry>(*form, "SeedEntry")->Entry->setText(text);
    Control<QPushButton>(*form, "B_setup")->click();
    QCOMPARE(form.Errors.size(), 1);
    QCOMPARE(form.Errors[0], "The seed for the next set-up: '" + text +
                                 "' is not accepted; it takes a whole number from 0 to 4294967295, or nothing for "
                                 "a new seed from the clock.");
    QCOMPARE(form->Seed(), 8u);
    QCOMPARE(form->World().StepCount, 5);
    QVERIFY(Chemicals(*form) == chemicals);
    // The refused text stays in the entry, so the user can correct it rather than type it again.
    QCOMPARE(Control<TSeedEntry>(*form, "SeedEntry")->Entry->text(), text);
  }

  // A round trip: WorldArguments writes the options and the window's own parser reads them, so a
  // name or format changed on one side only shows up here. The seed 4000000000 is beyond a signed
  // 32-bit int, and the agent count of -3 must come back as a value although it begins with a
  // minus like an option.
  void WorldArgumentsAreReadBackAsGiven() {
    torvella::TSetup setup;
    setup.CellSize = 2;
    setup.AgentCount = -3;
    setup.TenCentres = false;
    torvella::TStepControls controls;
    controls.AngleThreshold = 180;
    controls.Wiggle = 7;
    controls.SelectionMode = torvella::kHillClimbing;
    const TWindowOptions o = Options(WorldArguments(4000000000u, setup, controls));
    QCOMPARE(*o.Seed, 4000000000u);
    QCOMPARE(o.Setup.CellSize, 2);
    QCOMPARE(o.Setup.AgentCount, -3);
    QCOMPARE(o.Setup.TenCentres, false);
    QCOMPARE(o.Controls.AngleThreshold, 180);
    QCOMPARE(o.Controls.Wiggle, 7);
    QCOMPARE(o.Controls.SelectionMode, torvella::kHillClimbing);
  }

  // The copied command, run, writes the picture "save picture" writes.
  void CopyCommandRebuildsTheWorld_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("newSetup");  // a set-up with other entries than the command line's
    QTest::newRow("design world") << QStringList{"--seed", "5"} << 40 << false;
    QTest::newRow("every option away from its default")
        << QStringList{"--seed", "3", "--cell-size", "2", "--agents", "300", "--threshold", "60", "--wiggle", "20",
                       "--selection", "hill", "--centres", "one"}
        << 17 << false;
    // With no seed on the command line the form takes one from the clock, and the command has to
    // carry that number to rebuild the same world.
    QTest::newRow("clock seed, entries changed and set up again") << QStringList{} << 12 << true;
    QTest::newRow("no steps") << QStringList{"--seed", "9", "--cell-size", "1", "--agents", "500"} << 0 << false;
  }
  void CopyCommandRebuildsTheWorld() {
    QFETCH(QStringList, options);
    QFETCH(int, steps);
    QFETCH(bool, newSetup);
    // The path of the runner comes from the environment; without it there is nothing to run, so
    // the test is skipped rather than failed.
    const QString runner = qEnvironmentVariable("TORVELLA_SIM");
    if (runner.isEmpty()) QSKIP("TORVELLA_SIM names no runner to compare with");
    QTemporaryDir dir;
    TOptionsForm form(options);
    if (newSetup) {
      Control<QLineEdit>(*form, "Edit_anzAg")->setText("250");
      Control<QLineEdit>(*form, "Edit_size")->setText("3");
      Control<QCheckBox>(*form, "CB_mCent")->setChecked(false);
      Control<QPushButton>(*form, "B_setup")->click();
      // The command must describe the world that was set up with 250 agents, not what the entry
      // holds now. If it took the 7, the pictures below would differ.
      Control<QLineEdit>(*form, "Edit_anzAg")->setText("7");  // after the set-up: not the world's
    }
    for (int i = 0; i < steps; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    form->SavePicture(dir.filePath("window.png"));
    // Emptied so that text left by an earlier test can't pass for this command.
    QApplication::clipboard()->clear();
    Control<TWindowMenu>(*form, "Menu")->CopyCommand->trigger();
    QVERIFY(form.Errors.isEmpty());
    const QString text = QApplication::clipboard()->text();
    QVERIFY2(!text.contains('#'), qPrintable(text));
    QStringList words = CommandWords(text);
    QCOMPARE(words.value(0), QString("torvella-sim"));
    QVERIFY(words.contains("--seed"));
    // A missing option fails the comparison instead of crashing: indexOf gives -1, so the word
    // looked at is the first, the program's name, which is no number.
    QCOMPARE(words.value(words.indexOf("--seed") + 1), QString::number(form->Seed()));
    QCOMPARE(words.value(words.indexOf("--steps") + 1), QString::number(steps));
    const int png = words.indexOf("--png");
    QCOMPARE(words.value(png + 1), PictureFileName(form->Seed(), steps));
    // The program is started by the path from the environment, so only the arguments are passed
    // on.
    words.removeFirst();
    QProcess sim;
    // The picture's name in the command has no folder, so it lands in the runner's working
    // directory, here the temporary one beside window.png.
    sim.setWorkingDirectory(dir.path());
    sim.start(runner, words);
    QVERIFY(sim.waitForFinished(60000));
    QCOMPARE(sim.exitCode(), 0);
    const QByteArray picture = Read(dir.filePath(PictureFileName(form->Seed(), steps)));
    // Checked before the comparison because Read gives an empty array for a missing file, and two
    // missing pictures would compare equal.
    QVERIFY(picture.startsWith("\x89PNG"));
    // Byte for byte, so window and runner must agree in the world's state, the drawing and the PNG
    // encoding.
    QVERIFY(picture == Read(dir.filePath("window.png")));
  }

  // What the command cannot repeat is said in comment lines before it.
  void CopyCommandSaysWhatItLeavesOut() {
    TOptionsForm form({"--seed", "5"});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Form.get()));
    for (int i = 0; i < 3; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    Control<TWindowMenu>(*form, "Menu")->CopyCommand->trigger();
    QVERIFY(!QApplication::clipboard()->text().contains('#'));
    // The bars moved before the first step of a world count as its settings.
    Control<QScrollBar>(*form, "TrB_thresh")->setValue(90);
    // The set-up starts a new world, and the bar was moved before its first step, so 90 is a
    // starting value the command can repeat and no comment line is needed.
    Control<QPushButton>(*form, "B_setup")->click();
    Control<QPushButton>(*form, "B_oneStep")->click();
    Control<TWindowMenu>(*form, "Menu")->CopyCommand->trigger();
    QVERIFY(!QApplication::clipboard()->text().contains('#'));
    // The blank after 90 keeps a longer number such as 900 from matching.
    QVERIFY(CommandWords(QApplication::clipboard()->text()).join(' ').contains("--threshold 90 "));
    // Moved during the run.
    Control<QRadioButton>(*form, "rb_hill")->setChecked(true);
    // This world has already made a step under the other rule, so the command can't repeat the
    // change. It gives the rule now chosen, hill, and says so in a comment line.
    Control<QPushButton>(*form, "B_oneStep")->click();
    Control<TWindowMenu>(*form, "Menu")->CopyCommand->trigger();
    QString text = QApplication::clipboard()->text();
    QVERIFY2(text.startsWith("# A bar or the selection rule changed during the run"), qPrintable(text));
    QVERIFY(text.contains("--selection hill"));
    // Painted.
    QTest::mousePress(Control<TDrawingPanel>(*form, "ZeichenPanel"), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    // Press, move and release make one stroke on the panel, which marks the world as painted.
    QTest::mouseMove(Control<TDrawingPanel>(*form, "ZeichenPanel"), QPoint(60, 50));
    QTest::mouseRelease(Control<TDrawingPanel>(*form, "ZeichenPanel"), Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
    Control<TWindowMenu>(*form, "Menu")->CopyCommand->trigger();
    text = QApplication::clipboard()->text();
    // Both notes now apply, each on its own line, with the painting first.
    QVERIFY2(text.startsWith("# The world was painted with the mouse; painting is not part of this command.\n# A bar"),
             qPrintable(text));
    // Said on screen too, the clipboard being out of sight.
    QTRY_VERIFY2(QToolTip::text().contains("Painting with the mouse is not part of it."), qPrintable(QToolTip::text()));
    // A new set-up forgets both.
    Control<QPushButton>(*form, "B_setup")->click();
    // The notes belong to a world and not to the window: after the set-up the rule chosen earlier
    // is simply a starting setting.
    Control<TWindowMenu>(*form, "Menu")->CopyCommand->trigger();
    QVERIFY(!QApplication::clipboard()->text().contains('#'));
    QVERIFY(form.Errors.isEmpty());
  }

  void EveryControlSaysWhatItDoes() {
    TQuietForm form;
    QCOMPARE(ApplyToolTips(form->Content()), QStringList());
    QVERIFY(Control<TDrawingPanel>(*form, "ZeichenPanel")->toolTip().contains("Drag with the left button to paint"));
    QVERIFY(Control<TDrawingPanel>(*form, "ZeichenPanel")->toolTip().contains("Shades"));
    for (QWidget* w : QList<QWidget*>{Control<QPushButton>(*form, "B_setup"), Control<QScrollBar>(*form, "TrB_thresh"), Control<TSpeedControl>(*form, "Speed")->Bar, Control<TSeedEntry>(*form, "SeedEntry")->Entry,
                                      Control<TSeedEntry>(*form, "SeedEntry")->NewSeed, Control<TRChart>(*form, "RChart1"), Control<QLabel>(*form, "lbl_Seed")})
      QVERIFY2(!w->toolTip().isEmpty(), qPrintable(w->objectName()));
    // A control's help gives its parameter's range, from the table.
    for (const auto& [name, id] : {std::pair{"TrB_thresh", torvella::EParameter::kThreshold},
                                   std::pair{"SB_wiggle", torvella::EParameter::kWiggle},
                                   std::pair{"Edit_size", torvella::EParameter::kCellSize}}) {
      // The range is taken from the parameter table, so a limit changed there must reach the
      // tooltip without a change here. A brace left in the text would be a placeholder that was
      // not filled in.
      const torvella::TParameter& p = torvella::Parameter(id);
      const QString tip = Control<QWidget>(*form, name)->toolTip();
      QVERIFY2(tip.contains(QString("%1 to %2").arg(p.Low).arg(p.High)) && !tip.contains('{'), qPrintable(tip));
    }
  }

  void AboutNamesVersionSeedAndBuild() {
    const QString about = AboutText(314159);
    QVERIFY(about.contains(QString("Torvella ") + torvella::kVersion));
    QVERIFY(about.contains("Seed of the world on screen: 314159"));
    QVERIFY(about.contains("Build: "));
    QVERIFY(about.contains(QString("Qt ") + QT_VERSION_STR));
  }

  // The Manual entry finds the manual installed beside the program, else
  // the one the build tree made, and names both places when neither is
  // there.
  void FindsTheManualInstalledOrBuilt_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("manuals");
    QTest::addColumn<QString>("found");
    // Places are relative to the program's folder: from usr/bin the installed manual is at
    // ../share/doc/torvella/html, and from build/ui the built one is at ../docs/html. With both
    // present the installed one wins. A docs folder inside the program's own folder is not looked
    // at.
    QTest::newRow("installed") << "usr/bin" << QStringList{"usr/share/doc/torvella/html"}
                               << "usr/share/doc/torvella/html";
    QTest::newRow("built") << "build/ui" << QStringList{"build/docs/html"} << "build/docs/html";
    QTest::newRow("installed before built")
        << "tree/bin" << QStringList{"tree/docs/html", "tree/share/doc/torvella/html"}
        << "tree/share/doc/torvella/html";
    QTest::newRow("another program's manual") << "build/ui" << QStringList{"build/ui/docs/html"} << "";
    QTest::newRow("none") << "usr/bin" << QStringList{} << "";
  }
  void FindsTheManualInstalledOrBuilt() {
    QFETCH(QString, program);
    QFETCH(QStringList, manuals);
    QFETCH(QString, found);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    QVERIFY(dir.mkpath(program));
    for (const QString& manual : manuals) {
      QVERIFY(dir.mkpath(manual));
      // An empty index.html will do, since the search goes by the file's presence and not by what
      // it holds.
      QFile index(dir.filePath(manual + "/index.html"));
      QVERIFY(index.open(QIODevice::WriteOnly));
    }
    const QString programDir = dir.filePath(program);
    // The paths are compared as text, so FindManual must return one without "..", and an empty
    // string when there is no manual.
    QCOMPARE(FindManual(programDir), found.isEmpty() ? QString() : dir.filePath(found + "/index.html"));
    const QStringList places = ManualPlaces(programDir);
    QCOMPARE(places.size(), 2);
    // With no manual found, both places named to the user must really be without one; otherwise
    // the place found must be among them.
    if (found.isEmpty()) {
      for (const QString& place : places) QVERIFY2(!QFileInfo(place).exists(), qPrintable(place));
    } else {
      QVERIFY(places.contains(dir.filePath(found + "/index.html")));
    }
  }

  void F1ShowsTheCommandLineHelp() {
    TQuietForm form;
    form->show();
    // Qt gives shortcuts to the active window only, so the test waits for that before it presses
    // F1.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.Form.get()));
    // The key goes to a button, so the help must open wherever the focus is. It must not run an
    // event loop of its own, or keyClick would not return until it was closed.
    QTest::keyClick(Control<QPushButton>(*form, "B_setup"), Qt::Key_F1);
    auto* help = form->findChild<QDialog*>("CommandLineHelp");
    QVERIFY(help);
    QVERIFY(help->isVisible());
    auto* text = help->findChild<QPlainTextEdit*>();
    QVERIFY(text);
    QCOMPARE(text->toPlainText(), WindowUsage());
    help->close();
  }

  // The free area and the controls without a menu of their own open the
  // window's menu; the drawing panel keeps its right button for erasing.
  void TheFreeAreaOpensTheMenu() {
    TQuietForm form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Form.get()));
    QMenu* menu = Control<TWindowMenu>(*form, "Menu")->Menu;
    QStringList names;
    // Separators are actions too but have no entry to check, so they are left out.
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) names << a->objectName();
    QVERIFY(names.contains("A_copyCommand") && names.contains("A_about") && names.contains("A_newSeed") &&
            names.contains("A_manual"));
    for (QWidget* w : QList<QWidget*>{form->Content(), Control<QPushButton>(*form, "B_oneStep"), Control<TRChart>(*form, "RChart1")}) {
      // The event is built by hand and sent straight to the widget, with the same point in its own
      // and in screen coordinates.
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(w, &event);
      QTRY_VERIFY2(menu->isVisible(), qPrintable(w->objectName()));
      // Closed and seen to be closed before the next widget, or a menu still open would pass for
      // one opened by it.
      menu->close();
      QTRY_VERIFY(!menu->isVisible());
    }
    QContextMenuEvent onPanel(QContextMenuEvent::Mouse, QPoint(50, 50), Control<TDrawingPanel>(*form, "ZeichenPanel")->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(Control<TDrawingPanel>(*form, "ZeichenPanel"), &onPanel);
    // That nothing opens can't be polled for, so a menu gets 50 ms to appear before the check.
    QTest::qWait(50);
    QVERIFY(!menu->isVisible());
  }
};

std::unique_ptr<QObject> MakeExtrasTest() { return std::make_unique<TExtrasTest>(); }

#include "extras_test.moc"
