// Recording a video: the frames are the runner's --frames for the same
// world and spacing, ffmpeg (where installed) makes the video of them,
// and without it one line says so and the frames stay.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "suites.h"
#include "ui/command_line.h"
#include "ui/window_menu.h"
#include "ui_test_support.h"

namespace {

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct TRecordingForm : TQuietForm {
  QStringList Notices;
  explicit TRecordingForm(const QStringList& args) {
    Form = std::make_unique<TForm1>(std::get<TWindowOptions>(ParseWindowOptions(args)));
    Form->Timer1->stop();
    Form->SetErrorReport([this](const QString& m) { Errors << m; });
    Form->SetNoticeReport([this](const QString& m) { Notices << m; });
  }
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
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir nowhere;
    if (hideFfmpeg) qputenv("PATH", QFile::encodeName(nowhere.path()));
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
    form->SetEveryChooser([] { return 4; });
    form->Menu->Record->trigger();
    QVERIFY(form->Recording());
    QCOMPARE(form->Menu->Record->text(), QString("Stop recording"));
    for (int i = 0; i < 10; ++i) form->B_oneStep->click();
    form->Menu->Record->trigger();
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
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
      QCOMPARE(form.Notices[0], "ffmpeg is not installed: the 3 frames are kept in " +
                                    QDir::toNativeSeparators(dir.filePath("run.gif.frames")));
    } else {
      QVERIFY2(form.Notices[0].startsWith("The video "), qPrintable(form.Notices[0]));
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
    form->StartRecording(dir.filePath(name), 2);
    for (int i = 0; i < 9; ++i) form->B_oneStep->click();
    form->StopRecording();
    QTRY_COMPARE_WITH_TIMEOUT(form.Notices.size(), 1, 60000);
    QVERIFY2(form.Notices[0].startsWith("The video "), qPrintable(form.Notices[0]));
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,pix_fmt,nb_read_frames", "-of", "csv=p=0", dir.filePath(name)});
    QVERIFY(probe.waitForFinished(60000));
    const QStringList fields = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().split(',');
    QCOMPARE(fields.value(0), codec);
    QCOMPARE(fields.value(2), QString("5"));  // steps 0, 2, 4, 6, 8
    if (codec == "h264") QCOMPARE(fields.value(1), QString("yuv420p"));
  }

  void ABadVideoIsRefusedAndWritesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown kind") << "run.avi" << "The video's name must end in .mp4, .webm or .gif: '{DIR}/run.avi'.";
    QTest::newRow("frames already there")
        << "old.mp4" << "The folder '{DIR}/old.mp4.frames' already holds frames; choose another name for the video.";
  }
  void ABadVideoIsRefusedAndWritesNothing() {
    QFETCH(QString, name);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("old.mp4.frames"));
    QFile old(dir.filePath("old.mp4.frames/frame-000000.png"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("mine");
    old.close();
    TRecordingForm form({"--seed", "3"});
    form->SetFileChooser([&](const QString&, const QString&, const QString&) { return dir.filePath(name); });
    form->SetEveryChooser([] { return 1; });
    form->Menu->Record->trigger();
    QCOMPARE(form.Errors, QStringList{QString(error).replace("{DIR}", dir.path())});
    QVERIFY(!form->Recording());
    form->B_oneStep->click();
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"old.mp4.frames"});
    QCOMPARE(Read(dir.filePath("old.mp4.frames/frame-000000.png")), QByteArray("mine"));
    QCOMPARE(form->Menu->Record->text(), QString("Record video..."));
  }
};

std::unique_ptr<QObject> MakeVideoTest() { return std::make_unique<TVideoTest>(); }

#include "video_test.moc"
