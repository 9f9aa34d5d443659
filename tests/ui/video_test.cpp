// Recording a video: the frames are the runner's --frames for the same
// world and spacing, ffmpeg (where installed) makes the video of them,
// and without it one line says so and the frames stay.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>

#include "suites.h"
#include "ui/command_line.h"
#include "ui/window_menu.h"
#include "ui_test_support.h"

namespace {

// A file that is not there yet reads as empty, which lets the tests poll for the process id file.
QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// As the base has already made a form with default options, the new one needs its timer stopped
// and its error report set again. Notices collects the lines that tell what became of a video.
struct TRecordingForm : TQuietForm {
  QStringList Notices;
  explicit TRecordingForm(const QStringList& args) {
    Form = std::make_unique<TForm1>(std::get<TWindowOptions>(ParseWindowOptions(args)));
    Control<TStepTimer>(*Form, "Timer1")->stop();
    Form->SetErrorReport([this](const QString& m) { Errors << m; });
    Form->SetNoticeReport([this](const QString& m) { Notices << m; });
  }
};

// An ffmpeg first on the PATH that writes the start of a video into the
// file it is given, says it has begun (its process id in pidFile), takes
// two seconds, then writes the rest and ends with `status`.
// A user's video from before, which a recording must not spoil.
bool WriteOldVideo(const QString& name) {
  QFile old(name);
  return old.open(QIODevice::WriteOnly) && old.write("the old video") > 0;
}

// Puts a shell script named ffmpeg in a scratch folder and that folder first on the PATH of the
// whole process. The old PATH is saved by the member initialiser, before the constructor's body
// changes it, and comes back when the object goes. It has to live for as long as a form may start
// ffmpeg.
struct TStandInFfmpeg {
  QTemporaryDir Bin;
  QByteArray Path = qgetenv("PATH");
  TStandInFfmpeg(const QString& pidFile, int status) {
    QFile script(Bin.filePath("ffmpeg"));
    script.open(QIODevice::WriteOnly);
    // The empty loop leaves the last argument, the output file, in $last. That file is spoilt
    // before the process id is written, so once the id can be read the damage to a file written in
    // place would show. The id ends in a newline, which tells a reader that it is complete. The
    // failure message repeats the output file's name, so that a test can look for it in the
    // notice.
    script.write(QStringLiteral("#!/bin/sh\n"
                                "for last; do :; done\n"
                                "printf 'cut short' > \"$last\"\n"
                                "echo $$ > '%1'\n"
                                "sleep 2\n"
                                "printf 'a new video' > \"$last\"\n"
                                "[ %2 = 0 ] || echo \"$last: the disk is full\" >&2\n"
                                "exit %2\n")
                     .arg(pidFile)
                     .arg(status)
                     .toUtf8());
    // The script must be closed before it is run: its text has to be on disk, and Linux refuses to
    // execute a file that is open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The rest of the PATH stays behind the new folder, since the script itself needs sleep from
    // it.
    qputenv("PATH", QFile::encodeName(Bin.path()) + ":" + Path);
  }
  ~TStandInFfmpeg() { qputenv("PATH", Path); }
};

// The warnings Qt prints while the object lives ("QProcess: Destroyed while
// process ... is still running").
class TWarnings {
 public:
  // A Qt message handler is a plain function pointer, so the lambda can capture nothing and finds
  // its list through the static members. For that reason only one such object may live at a time.
  // Messages are still passed on to the handler that was there before.
  TWarnings() {
    seen_ = &lines_;
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
      if (type == QtWarningMsg && seen_) *seen_ << text;
      if (previous_) previous_(type, context, text);
    });
  }
  ~TWarnings() {
    // The old handler comes back first, so no later message looks for the list of an object that
    // is going.
    qInstallMessageHandler(previous_);
    seen_ = nullptr;
  }
  QStringList Seen() const { return lines_; }

 private:
  QStringList lines_;
  static inline QStringList* seen_ = nullptr;
  static inline QtMessageHandler previous_ = nullptr;
};

}  // namespace

class TVideoTest : public QObject {
  Q_OBJECT

 private slots:
  // Frames from step 0, every 4 steps, through the menu: the runner's.
  void FramesAreTheRunnersFrames_data() {
    QTest::addColumn<bool>("hideFfmpeg");
    QTest::newRow("ffmpeg as installed") << false;
    QTest::newRow("no ffmpeg on the path") << true;
  }
  void FramesAreTheRunnersFrames() {
    QFETCH(bool, hideFfmpeg);
    // The runner is started under the hidden PATH too, so TORVELLA_SIM has to give its path and
    // not a bare name.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir nowhere;
    if (hideFfmpeg) qputenv("PATH", QFile::encodeName(nowhere.path()));
    // A failed check or a skip returns from the middle of the test, so the PATH is put back by a
    // destructor. The form is declared later and therefore ends first, still under the PATH of its
    // row.
    struct TRestore {
      QByteArray Path;
      ~TRestore() { qputenv("PATH", Path); }
    } restore{path};
    const QString runner = qEnvironmentVariable("TORVELLA_SIM");
    if (runner.isEmpty()) QSKIP("TORVELLA_SIM names no runner to compare with");
    QTemporaryDir dir;
    const QStringList options{"--seed", "5", "--cell-size", "3", "--agents", "200"};
    TRecordingForm form(options);
    form->SetFileChooser([&](const QString&, const QString&, const QString&) { return dir.filePath("run.gif"); });
    // The menu asks for the spacing after which a frame is taken: here every 4 steps.
    form->SetEveryChooser([] { return 4; });
    Control<TWindowMenu>(*form, "Menu")->Record->trigger();
    QVERIFY(form->Recording());
    QCOMPARE(Control<TWindowMenu>(*form, "Menu")->Record->text(), QString("Stop recording"));
    // Ten steps give frames at steps 0, 4 and 8. The files are numbered by frame and not by step,
    // hence 000000 to 000002.
    for (int i = 0; i < 10; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    Control<TWindowMenu>(*form, "Menu")->Record->trigger();
    QVERIFY(!form->Recording());
    QVERIFY(form.Errors.isEmpty());

    QProcess sim;
    sim.start(runner, options + QStringList{"--steps", "10", "--frames", dir.filePath("sim"), "--every", "4"});
    QVERIFY(sim.waitForFinished(60000));
    QCOMPARE(sim.exitCode(), 0);
    const QStringList frames = QDir(dir.filePath("sim")).entryList({"frame-*.png"}, QDir::Files, QDir::Name);
    QCOMPARE(frames, (QStringList{"frame-000000.png", "frame-000001.png", "frame-000002.png"}));
    QCOMPARE(QDir(dir.filePath("run.gif.frames")).entryList({"frame-*.png"}, QDir::Files, QDir::Name), frames);
    for (const QString& f : frames)
      QVERIFY2(Read(dir.filePath("run.gif.frames/" + f)) == Read(dir.filePath("sim/" + f)), qPrintable(f));

    // What became of it, in one line.
    QTRY_COMPARE_WITH_TIMEOUT(form.Notices.size(), 1, 60000);
    QVERIFY(!form.Notices[0].contains('\n'));
    // The PATH is still that of the row, so this lookup gives the answer the form should have got.
    // The first row can take either branch, depending on the machine.
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
      QCOMPARE(form.Notices[0], "ffmpeg is not installed: the 3 frames are kept in " +
                                    QDir::toNativeSeparators(dir.filePath("run.gif.frames")));
    } else {
      QVERIFY2(form.Notices[0].startsWith("The video "), qPrintable(form.Notices[0]));
      // Both GIF versions, GIF87a and GIF89a, start with these four bytes.
      QVERIFY(Read(dir.filePath("run.gif")).startsWith("GIF8"));
    }
  }

  // Each kind the name asks for, with the frames expected (ffprobe).
  void FfmpegMakesTheVideoTheNameAsks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("codec");
    QTest::newRow("mp4") << "run.mp4" << "h264";
    QTest::newRow("webm") << "run.webm" << "vp9";
    QTest::newRow("gif") << "run.gif" << "gif";
  }
  void FfmpegMakesTheVideoTheNameAsks() {
    QFETCH(QString, name);
    QFETCH(QString, codec);
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
      QSKIP("ffmpeg and ffprobe are not installed");
    QTemporaryDir dir;
    TRecordingForm form({"--seed", "9", "--cell-size", "3"});  // 404 x 404 in cells of 3
    // Recording is started directly, without the menu and its two questions.
    form->StartRecording(dir.filePath(name), 2);
    for (int i = 0; i < 9; ++i) Control<QPushButton>(*form, "B_oneStep")->click();
    form->StopRecording();
    QTRY_COMPARE_WITH_TIMEOUT(form.Notices.size(), 1, 60000);
    QVERIFY2(form.Notices[0].startsWith("The video "), qPrintable(form.Notices[0]));
    QProcess probe;
    // With -count_frames ffprobe decodes the stream to count its frames instead of relying on the
    // file's header. The answer is one line: codec, pixel format, number of frames.
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,pix_fmt,nb_read_frames", "-of", "csv=p=0", dir.filePath(name)});
    QVERIFY(probe.waitForFinished(60000));
    const QStringList fields = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().split(',');
    // value() gives an empty string for a field that is not there, so a short answer fails the
    // comparison instead of stopping the program.
    QCOMPARE(fields.value(0), codec);
    QCOMPARE(fields.value(2), QString("5"));  // steps 0, 2, 4, 6, 8
    if (codec == "h264") QCOMPARE(fields.value(1), QString("yuv420p"));
  }

  // The scratch folder is not known when the rows are made, so {DIR} stands for it until the test
  // puts the path in.
  void ABadVideoIsRefusedAndWritesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown kind") << "run.avi" << "The video's name must end in .mp4, .webm or .gif: '{DIR}/run.avi'.";
    QTest::newRow("frames already there")
        << "old.mp4" << "The folder '{DIR}/old.mp4.frames' already holds frames; choose another name for the video.";
    QTest::newRow("a folder") << "clip.gif" << "The video was not started: cannot write '{DIR}/clip.gif': Is a directory.";
    QTest::newRow("no such folder") << "none/run.gif"
                                    << "The video was not started: cannot write '{DIR}/none/run.gif': No such file or "
                                       "directory.";
    QTest::newRow("a '%' in the name")
        << "50%.gif"
        << "The video was not started: '{DIR}/50%.gif' holds a '%', which ffmpeg would read in the names of its frames "
           "('{DIR}/50%.gif.frames/...') as the place of a frame number; give the video a name without '%'.";
  }
  void ABadVideoIsRefusedAndWritesNothing() {
    QFETCH(QString, name);
    QFETCH(QString, error);
    QTemporaryDir dir;
    // These two folders set up the refusals: clip.gif is a folder where a file is wanted, and
    // old.mp4.frames holds a frame that must not be mixed with new ones or overwritten.
    QVERIFY(QDir(dir.path()).mkpath("clip.gif"));
    QVERIFY(QDir(dir.path()).mkpath("old.mp4.frames"));
    QFile old(dir.filePath("old.mp4.frames/frame-000000.png"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("mine");
    old.close();
    TRecordingForm form({"--seed", "3"});
    form->SetFileChooser([&](const QString&, const QString&, const QString&) { return dir.filePath(name); });
    form->SetEveryChooser([] { return 1; });
    Control<TWindowMenu>(*form, "Menu")->Record->trigger();
    // Comparing the whole list also makes sure that the refusal is reported once only.
    QCOMPARE(form.Errors, QStringList{QString(error).replace("{DIR}", dir.path())});
    QVERIFY(!form->Recording());
    // If the recording had been half started, this step could write a frame; the listing below
    // shows that nothing came of it.
    Control<QPushButton>(*form, "B_oneStep")->click();
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"clip.gif", "old.mp4.frames"}));
    QCOMPARE(Read(dir.filePath("old.mp4.frames/frame-000000.png")), QByteArray("mine"));
    QCOMPARE(Control<TWindowMenu>(*form, "Menu")->Record->text(), QString("Record video..."));
  }

  // Closing the window while ffmpeg makes a video: the question's answer
  // is followed, and the old video of that name is replaced only by a
  // finished one. A stand-in ffmpeg takes its time, then ends with the
  // status the row gives.
  void QuittingWhileFfmpegRunsFollowsTheAnswer_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("closedAtOnce");
    QTest::addColumn<bool>("closedWhenMade");
    QTest::addColumn<QByteArray>("video");
    QTest::addColumn<QString>("notice");  // how the one line starts; empty: no line
    using E = TForm1::EQuitWhileEncoding;
    const QByteArray oldVideo = "the old video", newVideo = "a new video";
    // The status plays no part here, since ffmpeg is ended before it can reach its exit.
    QTest::newRow("quit now") << int(E::kNow) << 0 << true << false << oldVideo << QString();
    QTest::newRow("quit when made") << int(E::kWhenMade) << 0 << false << true << newVideo << QString();
    QTest::newRow("quit when made, which fails")
        << int(E::kWhenMade) << 1 << false << true << oldVideo << QString("ffmpeg could not write ");
    QTest::newRow("stay") << int(E::kStay) << 0 << false << false << newVideo << QString("The video ");
    QTest::newRow("stay, and it fails")
        << int(E::kStay) << 1 << false << false << oldVideo << QString("ffmpeg could not write ");
  }
  void QuittingWhileFfmpegRunsFollowsTheAnswer() {
    QFETCH(int, answer);
    QFETCH(int, status);
    QFETCH(bool, closedAtOnce);
    QFETCH(bool, closedWhenMade);
    QFETCH(QByteArray, video);
    QFETCH(QString, notice);
    QTemporaryDir dir;
    TStandInFfmpeg ffmpeg(dir.filePath("ffmpeg.pid"), status);
    const QString name = dir.filePath("run.gif");
    QVERIFY(WriteOldVideo(name));
    // Made before the form, so that it also hears the warnings that the form's end may cause.
    TWarnings warnings;
    // Held by pointer so that the test can end the window itself. (*form)-> reaches the TForm1,
    // while form-> reaches the collected lines.
    auto form = std::make_unique<TRecordingForm>(QStringList{"--seed", "5", "--cell-size", "3", "--agents", "200"});
    QStringList asked;
    (*form)->SetQuitQuestion([&](const QStringList& videos) {
      asked = videos;
      return TForm1::EQuitWhileEncoding(answer);
    });
    (*form)->show();
    (*form)->StartRecording(name, 2);
    for (int i = 0; i < 3; ++i) Control<QPushButton>(**form, "B_oneStep")->click();
    (*form)->StopRecording();
    // The complete id tells that the script has already written its first bytes and now sleeps for
    // two seconds. The old video being whole at that point shows that ffmpeg was given another
    // file, and the quit below comes while it runs.
    QTRY_VERIFY_WITH_TIMEOUT(Read(dir.filePath("ffmpeg.pid")).endsWith('\n'), 20000);
    QCOMPARE(Read(name), QByteArray("the old video"));

    Control<TWindowMenu>(**form, "Menu")->Quit->trigger();  // Ctrl+Q
    QCOMPARE(!(*form)->isVisible(), closedAtOnce);
    // The question was asked, and it names the video as the user did.
    QCOMPARE(asked, QStringList{name});
    if (closedWhenMade) {
      QTRY_VERIFY_WITH_TIMEOUT(!(*form)->isVisible(), 20000);
    } else if (closedAtOnce) {
      // Long enough for ffmpeg to have ended, had it been left running.
      QTest::qWait(3000);
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(form->Notices.size(), 1, 20000);
    }
    QCOMPARE((*form)->isVisible(), !closedAtOnce && !closedWhenMade);
    QCOMPARE(Read(name), video);
    QVERIFY(form->Errors.isEmpty());
    if (notice.isEmpty()) {
      QCOMPARE(form->Notices, QStringList{});
    } else {
      QCOMPARE(form->Notices.size(), 1);
      QVERIFY2(form->Notices[0].startsWith(notice), qPrintable(form->Notices[0]));
      // The script's message holds the name of the file it was given; the user must not be shown
      // that temporary name.
      QVERIFY2(!form->Notices[0].contains(".tmp-"), qPrintable(form->Notices[0]));
    }
    // The temporary file must be gone on every path: renamed, failed or broken off.
    QCOMPARE(QDir(dir.path()).entryList({"*.tmp-*"}, QDir::Files | QDir::Hidden), QStringList{});
    // No ffmpeg is left behind, and none is cut off by the window's end.
    form.reset();
    // Signal 0 sends nothing and only asks whether the process exists. An ended process that
    // nobody has waited for still exists in this sense, so this also checks that it was waited
    // for. An unreadable id becomes 0, which names the test's own process group, and the check
    // fails.
    QVERIFY(::kill(Read(dir.filePath("ffmpeg.pid")).trimmed().toInt(), 0) != 0);
    QCOMPARE(warnings.Seen(), QStringList{});
  }

  // The question itself: a box naming the video, its buttons answering.
  void TheQuestionBoxNamesTheVideoAndItsButtonsAnswer() {
    QTemporaryDir dir;
    TStandInFfmpeg ffmpeg(dir.filePath("ffmpeg.pid"), 0);
    const QString name = dir.filePath("run.gif");
    TRecordingForm form({"--seed", "5"});
    form->show();
    form->StartRecording(name, 1);
    Control<QPushButton>(*form, "B_oneStep")->click();
    form->StopRecording();
    QTRY_VERIFY_WITH_TIMEOUT(Read(dir.filePath("ffmpeg.pid")).endsWith('\n'), 20000);
    // Clicks the button of that text once the box is up; a box without it
    // is left with Escape, so that the test fails rather than hangs.
    QString shown;
    // The box blocks the code that opens it, so the click has to come from a timer set beforehand.
    // If no box is up yet, the function sets itself a new timer and tries again 50 ms later. The
    // timers refer to shown and answer, which must therefore outlive them.
    const std::function<void(const QString&)> answer = [&](const QString& button) {
      QTimer::singleShot(50, [&shown, &answer, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return answer(button);
        shown = box->text();
        for (QAbstractButton* b : box->buttons()) {
          // The button's text may hold an & that marks its shortcut key. text() returns a copy, so
          // removing it leaves the button as it is.
          if (b->text().remove('&') != button) continue;
          b->click();
          return;
        }
        box->reject();
      });
    };
    // Set before the menu is triggered, since trigger() returns only once the box has been
    // answered.
    answer("Cancel");
    Control<TWindowMenu>(*form, "Menu")->Quit->trigger();
    QVERIFY2(shown.contains(name), qPrintable(shown));
    QVERIFY(form->isVisible());
    shown.clear();
    answer("Quit now");
    Control<TWindowMenu>(*form, "Menu")->Quit->trigger();
    QVERIFY(!shown.isEmpty());
    QVERIFY(!form->isVisible());
    // There was no old video here, so quitting at once must leave no file of that name, not even a
    // partial one.
    QVERIFY(!QFile::exists(name));
  }

  // The window's end while ffmpeg runs (the program quitting) ends ffmpeg
  // with it and leaves the old video as it was.
  void TheWindowsEndEndsFfmpeg() {
    QTemporaryDir dir;
    TStandInFfmpeg ffmpeg(dir.filePath("ffmpeg.pid"), 0);
    const QString name = dir.filePath("run.gif");
    QVERIFY(WriteOldVideo(name));
    TWarnings warnings;
    auto form = std::make_unique<TRecordingForm>(QStringList{"--seed", "5"});
    (*form)->StartRecording(name, 1);
    Control<QPushButton>(**form, "B_oneStep")->click();
    (*form)->StopRecording();
    QTRY_VERIFY_WITH_TIMEOUT(Read(dir.filePath("ffmpeg.pid")).endsWith('\n'), 20000);
    // Nobody is asked here: the form is destroyed while the script still sleeps, so ending ffmpeg
    // and removing its temporary file is up to the destruction alone.
    form.reset();
    QVERIFY(::kill(Read(dir.filePath("ffmpeg.pid")).trimmed().toInt(), 0) != 0);
    // QProcess warns when it is destroyed with its process still running, so an empty list means
    // that ffmpeg was ended first.
    QCOMPARE(warnings.Seen(), QStringList{});
    QCOMPARE(Read(name), QByteArray("the old video"));
    QCOMPARE(QDir(dir.path()).entryList({"*.tmp-*"}, QDir::Files | QDir::Hidden), QStringList{});
  }
};

std::unique_ptr<QObject> MakeVideoTest() { return std::make_unique<TVideoTest>(); }

#include "video_test.moc"
