#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/raster_presentation.h"
#include "lab/frames.h"
#include "lab/video.h"

class QObject;
class QProcess;

// Records the run as a video: the picture now and then every K steps,
// written by the runner's own frame writer into a folder beside the video
// (VIDEO.frames/frame-000000.png, ...), which ffmpeg, where installed,
// turns into the video when the recording stops. The video's name chooses
// its kind: .mp4 (H.264, yuv420p), .webm (VP9) or .gif. ffmpeg writes a
// temporary beside the video, which replaces a video of that name only
// once ffmpeg has finished it.
class TVideoRecorder {
 public:
  TVideoRecorder() = default;
  ~TVideoRecorder();
  TVideoRecorder(const TVideoRecorder&) = delete;
  TVideoRecorder& operator=(const TVideoRecorder&) = delete;

  static QString FramesDir(const QString& video) {
    return QString::fromStdString(torvella::lab::VideoFramesDir(video.toStdString()));
  }
  // ffmpeg's arguments for a video of that kind, or none for another name.
  static std::optional<QStringList> EncoderArguments(const QString& framesDir, const QString& video);

  // Starts with the picture as it is now as the first frame. Raises an
  // error naming what is wrong (the name, a folder that cannot be made or
  // written or already holds frames) and then records nothing.
  void Start(const QString& video, long long every, const torvella::TRasterPresentation& picture);
  // After every step; a frame when its turn has come. A failed write
  // stops the recording and raises the error.
  void After(const torvella::TRasterPresentation& picture);
  bool Recording() const { return writer_.has_value(); }
  long long FramesWritten() const { return writer_ ? writer_->Written() : 0; }

  // Stops; then encodes where ffmpeg is installed. done gets whether the
  // video was made and one line saying what became of the recording: at
  // once without ffmpeg, else when ffmpeg has finished (never after owner
  // is gone).
  using TDone = std::function<void(bool made, const QString& line)>;
  void Stop(QObject* owner, TDone done);
  // The videos ffmpeg is making, from a Stop until it has finished each.
  QStringList Encoding() const;
  // Ends every encode under way without waiting for it: ffmpeg is stopped
  // and each video left as it was (the frames stay); done is not called.
  void AbandonEncoding();

 private:
  // A video that ffmpeg is making into its temporary.
  struct TEncode {
    QProcess* Process = nullptr;  // owned
    std::unique_ptr<torvella::lab::TVideoFile> File;
  };
  // Takes the encode of that process out of the list, its process to be
  // deleted once its signal has returned.
  std::unique_ptr<TEncode> Finished(QProcess* process);

  std::optional<torvella::lab::TFrameWriter> writer_;
  std::unique_ptr<torvella::lab::TVideoFile> file_;  // while Recording()
  std::vector<std::unique_ptr<TEncode>> encodes_;
  long long steps_ = 0;
  QString video_;
};
