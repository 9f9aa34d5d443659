#pragma once
#include <optional>
#include <string>
#include <vector>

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

struct TVideoResult {
  bool Made = false;
  std::string Line;  // what became of the video, for the user
};

// Runs ffmpeg from the PATH on the frames and waits for it. No shell is
// involved: names reach ffmpeg as they are.
TVideoResult EncodeVideo(const std::string& video, long long frames);

}  // namespace torvella::lab
