// Saving the picture and the series: the same bytes the headless runner
// writes for the same world and step, through the shortcuts, and a failed
// write that leaves every file as it was.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "suites.h"
#include "ui/command_line.h"
#include "ui/file_save.h"
#include "ui_test_support.h"

namespace {

// A file that cannot be opened reads as no bytes, so two missing files compare equal. A test that
// compares two files has to check the content of one of them as well.
QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY returns from this helper only: the test is marked as failed, but its caller
// goes on to the next line.
void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A form whose save buttons write to the given path and whose errors are
// collected.
struct TSavingForm : TQuietForm {
  QString Path;
  QStringList Captions;
  // The base has already made a form with default options. Assigning Form destroys that one, so
  // the timer has to be stopped and the error report set again on the new form. The callbacks hold
  // this, so the object must stay where it was built.
  explicit TSavingForm(const TWindowOptions& o = {}) {
    Form = std::make_unique<TForm1>(o);
    Control<TStepTimer>(*Form, "Timer1")->stop();
    Form->SetErrorReport([this](const QString& m) { Errors << m; });
    // Path is read at each save, not when the chooser is set, so a test can change it between two
    // saves. The suggested name is ignored here.
    Form->SetFileChooser([this](const QString& caption, const QString&, const QString&) {
      Captions << caption;
      return Path;
    });
  }
};

// Keyboard shortcuts work only in the active window, so the key clicks must wait for this.
void QApplicationPrivateActivate(QWidget* w) {
  w->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(w));
}

}  // namespace

class TSaveTest : public QObject {
  Q_OBJECT

 private slots:
  void SavesWhatTheRunnerWrites_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("steps");
    QTest::newRow("design world") << QStringList{"--seed", "11"} << 40;
    // With no steps the picture is that of the freshly set up world, and the series is its header
    // line alone.
    QTest::newRow("hill climbing in small cells, no steps")
        << QStringList{"--seed", "3", "--cell-size", "2", "--agents", "300", "--threshold", "60", "--wiggle", "20",
                       "--selection", "hill", "--centres", "one"}
        << 0;
    // The seed is 2^32 - 1, the largest that 32 unsigned bits hold.
    QTest::newRow("cell size 1") << QStringList{"--seed", "4294967295", "--cell-size", "1", "--agents", "2000"} << 25;
  }
  void SavesWhatTheRunnerWrites() {
    QFETCH(QStringList, options);
    QFETCH(int, steps);
    const QString runner = qEnvironmentVariable("TORVELLA_SIM");
    if (runner.isEmpty()) QSKIP("TORVELLA_SIM names no runner to compare with");
    QTemporaryDir dir;
    // The same option list goes to the window here and to the runner below, so a row may only use
    // options that both understand. std::get throws if the parse gave anything but window options.
    const auto parsed = ParseWindowOptions(options);
    TSavingForm form(std::get<TWindowOptions>(parsed));
    // The timer is stopped, so these clicks are the only steps the world takes.
    for (int i = 0; i < steps; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    form->show();
    QApplicationPrivateActivate(form.Form.get());
    form.Path = dir.filePath("window.png");
    QTest::keyClick(form.Form.get(), Qt::Key_S, Qt::ControlModifier);
    form.Path = dir.filePath("window.csv");
    QTest::keyClick(form.Form.get(), Qt::Key_E, Qt::ControlModifier);
    // One caption for each key, in this order: each shortcut opened its own save once.
    QCOMPARE(form.Captions, (QStringList{"Save picture", "Save series"}));
    QVERIFY(form.Errors.isEmpty());

    QProcess sim;
    sim.start(runner, options + QStringList{"--steps", QString::number(steps), "--png", dir.filePath("sim.png"),
                                            "--csv", dir.filePath("sim.csv")});
    QVERIFY(sim.waitForFinished(60000));
    QCOMPARE(sim.exitCode(), 0);
    const QByteArray png = Read(dir.filePath("sim.png"));
    // Without this check two unreadable pictures would pass the comparison below as equal empty
    // bytes.
    QVERIFY(png.startsWith("\x89PNG"));
    QVERIFY(Read(dir.filePath("window.png")) == png);
    // The runner's series also surveys the trails at every step; the
    // window keeps the step and the marked count, the runner's first two
    // columns.
    QByteArray csv;
    // The text ends in a newline, so the split gives an empty last piece, which is skipped.
    for (const QByteArray& line : Read(dir.filePath("sim.csv")).split('\n')) {
      if (line.isEmpty()) continue;
      const QList<QByteArray> fields = line.split(',');
      QVERIFY(fields.size() >= 2);
      csv += fields[0] + ',' + fields[1] + '\n';
    }
    // The header and one row for each step: 40 steps give 41 lines, 0 steps give 1.
    QCOMPARE(csv.count('\n'), steps + 1);
    QVERIFY(csv.startsWith("step,marked\n"));
    QCOMPARE(Read(dir.filePath("window.csv")), csv);
  }

  // The run goes on behind the file dialog; what is saved is what was
  // there when the save was asked for, under the name offered for it.
  void SavesWhatWasThereWhenAsked() {
    const QString runner = qEnvironmentVariable("TORVELLA_SIM");
    if (runner.isEmpty()) QSKIP("TORVELLA_SIM names no runner to compare with");
    QTemporaryDir dir;
    const QStringList options{"--seed", "5"};
    TSavingForm form(std::get<TWindowOptions>(ParseWindowOptions(options)));
    for (int i = 0; i < 30; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    QStringList suggestions;
    // This chooser replaces the one that returns Path. Its 25 clicks stand for a run that goes on
    // while the dialog is open, so each save asked for moves the world on by 25 steps.
    form->SetFileChooser([&](const QString&, const QString& suggested, const QString&) {
      suggestions << suggested;
      for (int i = 0; i < 25; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
      return dir.filePath(suggested);
    });
    Control<QPushButton>(*form, "B_savePicture")->click();
    Control<QPushButton>(*form, "B_saveSeries")->click();
    QVERIFY(form.Errors.isEmpty());
    // 30 steps before the saves and 25 behind each of the two dialogs: 30 + 25 + 25. The picture
    // was asked for at step 30 and the series at step 55.
    QCOMPARE(form->World().StepCount, 80);
    QCOMPARE(suggestions, (QStringList{"torvella-seed5-step30.png", "torvella-seed5-marked.csv"}));

    QProcess sim;
    // The runner stops at step 30, so a picture taken after the dialog, at step 55, would differ.
    sim.start(runner, options + QStringList{"--steps", "30", "--png", dir.filePath("sim.png")});
    QVERIFY(sim.waitForFinished(60000));
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(Read(dir.filePath("torvella-seed5-step30.png")) == Read(dir.filePath("sim.png")));
    // The series ends at the step the save was asked at: 55 rows.
    const QList<QByteArray> rows = Read(dir.filePath("torvella-seed5-marked.csv")).trimmed().split('\n');
    // Rows count from 0, so 55 steps end with row 54, below the header.
    QCOMPARE(rows.size(), 1 + 55);
    QVERIFY(rows.last().startsWith("54,"));
  }

  // The setup must drop the 1500 steps before it and start the numbering again at 0. The 2100
  // steps after it must all be in the file, though the chart does not show that many.
  void SeriesCoversEveryStepSinceTheSetup() {
    QTemporaryDir dir;
    TSavingForm form;
    for (int i = 0; i < 1500; ++i) Control<QPushButton>(*form, "B_oneStep")->click();  // beyond the chart's window
    Control<QPushButton>(*form, "B_setup")->click();
    QList<QByteArray> expected{"step,marked"};
    for (int i = 0; i < 2100; ++i) {
      Control<QPushButton>(*form, "B_oneStep")->click();
      // Row i belongs to the click just made, so the marked count is read after the click while
      // the number is that of the step before it: the first row is 0.
      expected << QByteArray::number(i) + ',' + QByteArray::number(static_cast<int>(form->World().LastMarked));
    }
    form.Path = dir.filePath("series.csv");
    Control<QPushButton>(*form, "B_saveSeries")->click();
    QVERIFY(form.Errors.isEmpty());
    QCOMPARE(Read(form.Path), expected.join('\n') + '\n');
  }

  void AFailedSaveChangesNothing_data() {
    QTest::addColumn<QString>("target");  // relative to a scratch folder
    QTest::newRow("a folder of that name") << "folder";
    QTest::newRow("inside a missing folder") << "missing/picture.png";
    // Here a plain file stands where the path needs a folder.
    QTest::newRow("inside a file") << "old.png/picture.png";
  }
  void AFailedSaveChangesNothing() {
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    Write(dir.filePath("old.png"), "old");
    TSavingForm form;
    form.Path = dir.filePath(target);
    Control<QPushButton>(*form, "B_savePicture")->click();
    QCOMPARE(form.Errors.size(), 1);
    QVERIFY2(form.Errors[0].startsWith("The picture was not saved: "), qPrintable(form.Errors[0]));
    // The message names the path as the platform writes it, so the expected text needs the same
    // conversion.
    QVERIFY2(form.Errors[0].contains(QDir::toNativeSeparators(form.Path)), qPrintable(form.Errors[0]));
    // Hidden entries are listed too, so a temporary file left behind under a dot name would show.
    // The list comes sorted by name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"folder", "old.png"}));
    QVERIFY(QDir(dir.filePath("folder")).isEmpty());
    QCOMPARE(Read(dir.filePath("old.png")), QByteArray("old"));
    // And the window runs on.
    Control<QPushButton>(*form, "B_oneStep")->click();
    QCOMPARE(form->World().StepCount, 1);
  }

  // SaveFileSafely returns an error, or something that tests false when the save went well; hence
  // the negation in the first call and the plain check in the second.
  void ReplacesAFileWholeAndWritesThroughALink() {
    QTemporaryDir dir;
    // The old content is longer than the new, so a file overwritten in place without being cut
    // would keep a tail of it.
    Write(dir.filePath("target.csv"), "old content that is longer than the new one\n");
    QVERIFY(QFile::link(dir.filePath("target.csv"), dir.filePath("link.csv")));
    // The writer reports its own success: all 4 bytes of the new line must have been taken.
    QVERIFY(!SaveFileSafely(dir.filePath("link.csv"), [](QIODevice& out) { return out.write("new\n") == 4; }));
    QVERIFY(QFileInfo(dir.filePath("link.csv")).isSymLink());
    QCOMPARE(Read(dir.filePath("target.csv")), QByteArray("new\n"));
    // A writer that fails leaves the old file and no temporary beside it.
    const auto why = SaveFileSafely(dir.filePath("target.csv"), [](QIODevice& out) {
      // Some bytes are written before the failure, so the old file survives only if they went
      // elsewhere.
      out.write("partial");
      return false;
    });
    QVERIFY(why);
    QCOMPARE(Read(dir.filePath("target.csv")), QByteArray("new\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"link.csv", "target.csv"}));
  }

  void CancellingTheDialogWritesNothing() {
    TSavingForm form;
    // An empty path is what a cancelled file dialog gives back.
    form.Path.clear();
    Control<QPushButton>(*form, "B_savePicture")->click();
    Control<QPushButton>(*form, "B_saveSeries")->click();
    // Both dialogs were opened, and giving no name counts as a choice, not as an error.
    QCOMPARE(form.Captions.size(), 2);
    QVERIFY(form.Errors.isEmpty());
  }
};

std::unique_ptr<QObject> MakeSaveTest() { return std::make_unique<TSaveTest>(); }

#include "save_test.moc"
