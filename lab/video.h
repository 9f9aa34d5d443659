#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "atomic_file.h"

namespace torvella::lab {

// A run's frames made into a video with ffmpeg, where it is installed. The
// video's name chooses its kind: .mp4 (H.264, yuv420p, which every player
// takes), .webm (VP9) or .gif. The frames are the runner's own
// (frame-000000.png, ...) in a folder beside the video, VIDEO.frames, and
// stay there whatever becomes of the video.
std::string VideoFramesDir(const std::string& video);

// ffmpeg's arguments (without the program) for a video of that kind, or
// nothing for a name of another kind.
std::optional<std::vector<std::string>> VideoEncoderArguments(const std::string& framesDir, const std::string& video);

// What a name that is no video is refused with.
inline constexpr const char* kVideoKinds = "a name ending in .mp4, .webm or .gif";

// Why a name of a video's kind still cannot be one, or nothing: a '%',
// which ffmpeg would read in the frames' names (VIDEO.frames/...) as the
// place of a frame number.
std::optional<std::string> VideoNameProblem(const std::string& video);

// What became of an encode.
enum class EVideoOutcome {
  kMade,     // ffmpeg finished; Commit() puts the video in place
  kNotMade,  // no ffmpeg, or it failed; the video is as it was
  kStopped,  // a stop was asked while ffmpeg ran; it was ended, the video is as it was
};

struct TVideoResult {
  EVideoOutcome Outcome = EVideoOutcome::kNotMade;
  std::string Line;  // what became of the video, for the user
};

// One video from its frames to its file. ffmpeg writes a temporary beside
// the video (".NAME.tmp-<id>.gif", the kind kept for ffmpeg to see), which
// replaces the video only once ffmpeg has finished it: a failed, stopped
// or interrupted encode leaves the file that was there as it was. (A pipe
// or device as the video is written to directly, as TAtomicFile does.)
//
//   TVideoFile video("run.gif");
//   if (!video.Open()) fail(video.Error());   // before the run: nothing changed
//   ... the run writes the frames ...
//   if (video.Encode(frames, stopAsked).Outcome == EVideoOutcome::kMade) video.Commit();
class TVideoFile {
 public:
  explicit TVideoFile(std::string video);

  // Checks the name (not a directory, its folder there and writable) and
  // creates the temporary. False and Error() when it cannot be written. A
  // pipe with no reader is waited for until stopAsked() says to give up.
  bool Open(const std::function<bool()>& stopAsked = {});
  // ffmpeg's arguments for making the video from the frames kept for it,
  // written to the temporary (valid after a successful Open).
  std::vector<std::string> EncoderArguments() const;
  // Runs ffmpeg from the PATH on `frames` frames and waits for it, ending
  // it as soon as stopAsked() says so. No shell is involved: names reach
  // ffmpeg as they are. Anything but kMade drops the temporary.
  TVideoResult Encode(long long frames, const std::function<bool()>& stopAsked = {});
  // Puts the finished video in place; false and Error() when it cannot be.
  bool Commit();
  // Drops the temporary; the video stays as it was.
  void Abort();

  // ffmpeg's words about what it wrote, with the temporary called by the
  // video's name: the user never saw the temporary.
  std::string NamedAsTheVideo(std::string text) const;

  const std::string& Video() const { return video_; }
  const std::string& Error() const { return file_.Error(); }
  // "; the N frames are kept in 'VIDEO.frames'", to end a line about it.
  std::string FramesKept(long long frames) const;

 private:
  std::string video_;
  TAtomicFile file_;
  bool open_ = false;
};

}  // namespace torvella::lab
