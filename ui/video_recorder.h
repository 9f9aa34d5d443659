#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "model/raster_presentation.h"
#include "lab/frames.h"
#include "lab/video.h"

class QObject;

// Records the run as a video: the picture now and then every K steps,
// written by the runner's own frame writer into a folder beside the video
// (VIDEO.frames/frame-000000.png, ...), which ffmpeg, where installed,
// turns into the video when the recording stops. The video's name chooses
// its kind: .mp4 (H.264, yuv420p), .webm (VP9) or .gif.
class TVideoRecorder {
 public:
  static QString FramesDir(const QString& video) {
    return QString::fromStdString(torvella::lab::VideoFramesDir(video.toStdString()));
  }
  // ffmpeg's arguments for a video of that kind, or none for another name.
  static std::optional<QStringList> EncoderArguments(const QString& framesDir, const QString& video);

  // Starts with the picture as it is now as the first frame. Raises an
  // error naming what is wrong (the name's kind, a folder that cannot be
  // made or already holds frames) and then records nothing.
  void Start(const QString& video, long long every, const torvella::TRasterPresentation& picture);
  // After every step; a frame when its turn has come. A failed write
  // stops the recording and raises the error.
  void After(const torvella::TRasterPresentation& picture);
  bool Recording() const { return writer_.has_value(); }
  long long FramesWritten() const { return writer_ ? writer_->Written() : 0; }

  // Stops; then encodes where ffmpeg is installed. done gets one line
  // saying what became of the recording, at once without ffmpeg, else when
  // ffmpeg has finished.
  void Stop(QObject* owner, std::function<void(const QString& line)> done);

 private:
  std::optional<torvella::lab::TFrameWriter> writer_;
  long long steps_ = 0;
  QString video_;
};
