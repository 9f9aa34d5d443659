/*
 * Takes a run's pictures through a frame writer, then turns the frames into a video with an ffmpeg
 * process that works while the event loop goes on. Start fills writer_ and file_, and After feeds
 * the writer. Stop empties both and moves the file into an entry of encodes_, so a new recording
 * can start while an earlier one still encodes. Whichever signal ends the process takes its entry
 * out through Finished, and the file is then committed or aborted.
 */
#include "video_recorder.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "model/world.h"
#include "lab/video.h"

// Returns nullopt when the library has no arguments for the name; Start uses that alone as its
// check of the name's ending and drops the list.
std::optional<QStringList> TVideoRecorder::EncoderArguments(const QString& framesDir, const QString& video) {
  // The runner's --video makes the same videos from the same frames.
  const auto args = torvella::lab::VideoEncoderArguments(framesDir.toStdString(), video.toStdString());
  if (!args) return std::nullopt;
  QStringList list;
  for (const auto& a : *args) list << QString::fromStdString(a);
  return list;
}

// The handlers connected in Stop hold this, while their connections last as long as owner;
// abandoning the encodes cuts those connections before the object goes.
TVideoRecorder::~TVideoRecorder() { AbandonEncoding(); }

void TVideoRecorder::Start(const QString& video, long long every, const torvella::TRasterPresentation& picture) {
  const QString dir = FramesDir(video);
  if (!EncoderArguments(dir, video))
    throw torvella::TWorldError(
        QStringLiteral("The video's name must end in .mp4, .webm or .gif: '%1'").arg(video).toStdString());
  if (const auto why = torvella::lab::VideoNameProblem(video.toStdString()))
    throw torvella::TWorldError("The video was not started: " + *why);
  if (every < 1) throw torvella::TWorldError("A video takes a frame every 1 or more steps");
  // Frames already there would be overwritten or mixed into this video.
  if (!QDir(dir).entryList({QStringLiteral("frame-*.png")}, QDir::Files).isEmpty())
    throw torvella::TWorldError(
        QStringLiteral("The folder '%1' already holds frames; choose another name for the video")
            .arg(QDir::toNativeSeparators(dir))
            .toStdString());
  // The video's own folder is checked before the frames' folder is made
  // in it. A pipe as the video is not waited for: the window would hang.
  auto file = std::make_unique<torvella::lab::TVideoFile>(video.toStdString());
  // Open comes before the frame folder is prepared, so a video that cannot be opened leaves no new
  // folder behind.
  if (!file->Open([] { return true; })) throw torvella::TWorldError("The video was not started: " + file->Error());
  torvella::lab::TFrameWriter writer(dir.toStdString(), every);
  if (!writer.Prepare()) throw torvella::TWorldError("The video was not started: " + writer.Error());
  // The starting picture counts as step 0, so a failed first write is already reported here.
  if (!writer.After(0, picture)) throw torvella::TWorldError("The video was not started: " + writer.Error());
  // Members change only from here on, after everything that can be refused: a Start that throws
  // leaves the recorder as it was.
  writer_.emplace(std::move(writer));
  file_ = std::move(file);
  steps_ = 0;
  video_ = video;
}

void TVideoRecorder::After(const torvella::TRasterPresentation& picture) {
  if (!writer_) return;
  // The count is raised before the call, so the first After following a Start passes step 1; step
  // 0 was written by Start. The writer gets every step and decides itself which become frames.
  if (!writer_->After(++steps_, picture)) {
    // Copied first, since the reset destroys the writer that holds the message.
    const std::string why = writer_->Error();
    writer_.reset();
    file_.reset();
    throw torvella::TWorldError("The recording stopped: " + why);
  }
}

QStringList TVideoRecorder::Encoding() const {
  QStringList videos;
  for (const auto& e : encodes_) videos << QString::fromStdString(e->File->Video());
  return videos;
}

// Hands the entry over to the caller, or null when the process is no longer listed. The process is
// the sender of the signal being handled, so it is deleted later, from the event loop; the caller
// may still read its output.
std::unique_ptr<TVideoRecorder::TEncode> TVideoRecorder::Finished(QProcess* process) {
  const auto at = std::find_if(encodes_.begin(), encodes_.end(), [&](const auto& e) { return e->Process == process; });
  if (at == encodes_.end()) return nullptr;
  auto encode = std::move(*at);
  encodes_.erase(at);
  process->deleteLater();
  return encode;
}

void TVideoRecorder::Stop(QObject* owner, TDone done) {
  if (!writer_) return;
  // Read before the reset: without a writer, FramesWritten gives 0.
  const long long frames = writer_->Written();
  writer_.reset();
  auto encode = std::make_unique<TEncode>();
  encode->File = std::move(file_);
  const QString dir = QDir::toNativeSeparators(FramesDir(video_));
  const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (ffmpeg.isEmpty()) {
    // Here done runs before Stop returns, and the file object goes with encode at the return.
    done(false, QStringLiteral("ffmpeg is not installed: the %1 frames are kept in %2").arg(frames).arg(dir));
    return;
  }
  QStringList args;
  for (const auto& a : encode->File->EncoderArguments()) args << QString::fromStdString(a);
  auto* process = new QProcess;
  encode->Process = process;
  // Listed and connected before start, so that a signal telling of a failed start finds its entry.
  encodes_.push_back(std::move(encode));
  const QString video = QDir::toNativeSeparators(video_);
  // Once ffmpeg is done the temporary it wrote becomes the video, or goes.
  QObject::connect(process, &QProcess::finished, owner,
                   [this, process, done, video, dir, frames](int code, QProcess::ExitStatus st) {
                     const auto finished = Finished(process);
                     if (!finished) return;
                     torvella::lab::TVideoFile& file = *finished->File;
                     const QString why = QString::fromStdString(file.NamedAsTheVideo(
                                                                    process->readAllStandardError().toStdString()))
                                             .simplified();
                     // A crash, or any exit status but 0, counts as failure even if output was
                     // written. When ffmpeg printed nothing, the line gives the status instead,
                     // such as "exit status 1".
                     if (st != QProcess::NormalExit || code != 0) {
                       file.Abort();
                       done(false, QStringLiteral("ffmpeg could not write %1 (%2): the frames are kept in %3")
                                       .arg(video,
                                            why.isEmpty() ? QStringLiteral("exit status %1").arg(code) : why, dir));
                     } else if (!file.Commit()) {
                       done(false, QStringLiteral("The video %1 was not written: %2: the frames are kept in %3")
                                       .arg(video, QString::fromStdString(file.Error()), dir));
                     } else {
                       done(true, QStringLiteral("The video %1 was written from %2 frames, which are kept in %3")
                                      .arg(video)
                                      .arg(frames)
                                      .arg(dir));
                     }
                   });
  QObject::connect(process, &QProcess::errorOccurred, owner, [this, process, done, dir](QProcess::ProcessError e) {
    // Qt emits finished after a crash, so that handler reports it; a process that never started
    // gets no finished signal and is dealt with here.
    if (e != QProcess::FailedToStart) return;
    if (const auto finished = Finished(process)) finished->File->Abort();
    done(false, QStringLiteral("ffmpeg could not be started: the frames are kept in %1").arg(dir));
  });
  process->start(ffmpeg, args);
}

void TVideoRecorder::AbandonEncoding() {
  for (auto& encode : encodes_) {
    QProcess* process = encode->Process;
    // Without this, the kill below would emit finished, whose handler erases from encodes_ while
    // this loop walks it and calls done.
    process->disconnect();
    // What it wrote is thrown away, so it is not asked to finish: ended at
    // once, and waited for, so that no ffmpeg outlives the window.
    if (process->state() == QProcess::Starting) process->waitForStarted(5000);
    process->kill();
    process->waitForFinished(5000);
    delete process;
    // Only after the process has been ended, so that ffmpeg is not still writing to what is being
    // dropped.
    encode->File->Abort();
  }
  encodes_.clear();
}
