#include "video_recorder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "model/world.h"
#include "lab/video.h"

std::optional<QStringList> TVideoRecorder::EncoderArguments(const QString& framesDir, const QString& video) {
  // The runner's --video makes the same videos from the same frames.
  const auto args = torvella::lab::VideoEncoderArguments(framesDir.toStdString(), video.toStdString());
  if (!args) return std::nullopt;
  QStringList list;
  for (const auto& a : *args) list << QString::fromStdString(a);
  return list;
}

void TVideoRecorder::Start(const QString& video, long long every, const torvella::TRasterPresentation& picture) {
  const QString dir = FramesDir(video);
  if (!EncoderArguments(dir, video))
    throw torvella::TWorldError(
        QStringLiteral("The video's name must end in .mp4, .webm or .gif: '%1'").arg(video).toStdString());
  if (every < 1) throw torvella::TWorldError("A video takes a frame every 1 or more steps");
  // Frames already there would be overwritten or mixed into this video.
  if (!QDir(dir).entryList({QStringLiteral("frame-*.png")}, QDir::Files).isEmpty())
    throw torvella::TWorldError(
        QStringLiteral("The folder '%1' already holds frames; choose another name for the video")
            .arg(QDir::toNativeSeparators(dir))
            .toStdString());
  torvella::lab::TFrameWriter writer(dir.toStdString(), every);
  if (!writer.Prepare()) throw torvella::TWorldError("The video was not started: " + writer.Error());
  if (!writer.After(0, picture)) throw torvella::TWorldError("The video was not started: " + writer.Error());
  writer_.emplace(std::move(writer));
  steps_ = 0;
  video_ = video;
}

void TVideoRecorder::After(const torvella::TRasterPresentation& picture) {
  if (!writer_) return;
  if (!writer_->After(++steps_, picture)) {
    const std::string why = writer_->Error();
    writer_.reset();
    throw torvella::TWorldError("The recording stopped: " + why);
  }
}

void TVideoRecorder::Stop(QObject* owner, std::function<void(const QString& line)> done) {
  if (!writer_) return;
  const long long frames = writer_->Written();
  writer_.reset();
  const QString dir = QDir::toNativeSeparators(FramesDir(video_));
  const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (ffmpeg.isEmpty()) {
    done(QStringLiteral("ffmpeg is not installed: the %1 frames are kept in %2").arg(frames).arg(dir));
    return;
  }
  auto* process = new QProcess(owner);
  const QString video = video_;
  QObject::connect(process, &QProcess::finished, owner, [process, done, video, dir, frames](int code,
                                                                                            QProcess::ExitStatus st) {
    const QString why = QString::fromLocal8Bit(process->readAllStandardError()).simplified();
    process->deleteLater();
    if (st == QProcess::NormalExit && code == 0) {
      done(QStringLiteral("The video %1 was written from %2 frames, which are kept in %3")
               .arg(QDir::toNativeSeparators(video))
               .arg(frames)
               .arg(dir));
    } else {
      done(QStringLiteral("ffmpeg could not write %1 (%2): the frames are kept in %3")
               .arg(QDir::toNativeSeparators(video), why.isEmpty() ? QStringLiteral("exit status %1").arg(code) : why,
                    dir));
    }
  });
  QObject::connect(process, &QProcess::errorOccurred, owner, [process, done, dir](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;
    process->deleteLater();
    done(QStringLiteral("ffmpeg could not be started: the frames are kept in %1").arg(dir));
  });
  process->start(ffmpeg, *EncoderArguments(FramesDir(video_), video_));
}
