#include "video.h"

#include <fcntl.h>
#include <unistd.h>
#if !defined(__EMSCRIPTEN__)
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace torvella::lab {

namespace fs = std::filesystem;

namespace {

std::string Suffix(const std::string& video) {
  std::string s = fs::path(video).extension().string();
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A relative name starting with '-' would be read by ffmpeg as an option.
std::string AsPath(const std::string& name) { return !name.empty() && name[0] == '-' ? "./" + name : name; }

std::optional<std::string> FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::string VideoFramesDir(const std::string& video) { return video + ".frames"; }

std::optional<std::vector<std::string>> VideoEncoderArguments(const std::string& framesDir, const std::string& video) {
  std::vector<std::string> args = {"-y", "-loglevel", "error", "-framerate", "30",
                                   "-i", AsPath((fs::path(framesDir) / "frame-%06d.png").string())};
  const std::string kind = Suffix(video);
  if (kind == ".mp4") {
    // H.264 in yuv420p takes only even sizes: an odd one gets a column or
    // row of padding.
    args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  } else if (kind == ".webm") {
    args.insert(args.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p"});
  } else if (kind == ".gif") {
    args.insert(args.end(), {"-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse"});
  } else {
    return std::nullopt;
  }
  args.push_back(AsPath(video));
  return args;
}

std::optional<std::string> VideoNameProblem(const std::string& video) {
  if (video.find('%') == std::string::npos) return std::nullopt;
  return "'" + video + "' holds a '%', which ffmpeg would read in the names of its frames ('" +
         VideoFramesDir(video) + "/...') as the place of a frame number; give the video a name without '%'";
}

TVideoFile::TVideoFile(std::string video)
    : video_(std::move(video)), file_(video_, {.TemporarySuffix = fs::path(video_).extension().string()}) {}

bool TVideoFile::Open(const std::function<bool()>& stopAsked) {
  open_ = file_.Open(stopAsked);
  return open_;
}

std::vector<std::string> TVideoFile::EncoderArguments() const {
  // The temporary ends in the video's own suffix, so it asks for the same
  // kind; a pipe or device (no temporary) is written under the video's name.
  const std::string& output = file_.Temporary().empty() ? video_ : file_.Temporary();
  return VideoEncoderArguments(VideoFramesDir(video_), output).value_or(std::vector<std::string>{});
}

std::string TVideoFile::FramesKept(long long frames) const {
  return "; the " + std::to_string(frames) + " frames are kept in '" + VideoFramesDir(video_) + "'";
}

std::string TVideoFile::NamedAsTheVideo(std::string text) const {
  const std::vector<std::string> args = EncoderArguments();
  if (args.empty()) return text;
  const std::string& written = args.back();
  for (std::size_t at = 0; (at = text.find(written, at)) != std::string::npos; at += video_.size())
    text.replace(at, written.size(), video_);
  return text;
}

bool TVideoFile::Commit() {
  open_ = false;
  return file_.Commit();
}

void TVideoFile::Abort() {
  open_ = false;
  file_.Abort();
}

TVideoResult TVideoFile::Encode(long long frames, const std::function<bool()>& stopAsked) {
  const std::string kept = FramesKept(frames);
  const auto notMade = [&](const std::string& line) {
    Abort();
    return TVideoResult{EVideoOutcome::kNotMade, line + kept};
  };
  if (!open_) return notMade("'" + video_ + "' was not opened, so no video was made");
  const auto ffmpeg = FindOnPath("ffmpeg");
  const auto args = EncoderArguments();
  if (!ffmpeg || args.empty()) return notMade("ffmpeg is not installed, so no video was made");
#if defined(__EMSCRIPTEN__)
  (void)stopAsked;
  return notMade("no program can be started here, so no video was made");
#else
  std::vector<std::string> all = {*ffmpeg};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // ffmpeg's complaints are kept for the one line that says what failed.
  char errName[] = "/tmp/torvella-ffmpeg-XXXXXX";
  const int errFd = ::mkstemp(errName);
  if (errFd >= 0) ::unlink(errName);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    if (errFd >= 0) ::close(errFd);
    return notMade("ffmpeg could not be started, so no video was made");
  }
  // Waited for in short turns, so that a stop is answered while ffmpeg
  // runs: it may take minutes, or wait for ever on a pipe with no reader.
  int status = 0;
  bool ended = false;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (stopAsked && stopAsked()) {
      // What it has written is thrown away, so there is nothing to let it
      // finish: it is ended at once.
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string why;
  if (errFd >= 0) {
    char text[512] = {};
    const ssize_t n = ::pread(errFd, text, sizeof text - 1, 0);
    if (n > 0) why.assign(text, static_cast<std::size_t>(n));
    ::close(errFd);
  }
  std::replace(why.begin(), why.end(), '\n', ' ');
  while (!why.empty() && why.back() == ' ') why.pop_back();
  why = NamedAsTheVideo(why);
  // A stop that came as ffmpeg ended (Ctrl-C reaches it too) still stops.
  if (ended || (stopAsked && stopAsked())) {
    Abort();
    return {EVideoOutcome::kStopped, "ffmpeg was ended before it finished '" + video_ + "', which is as it was" + kept};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return {EVideoOutcome::kMade,
            "the video '" + video_ + "' was made from " + std::to_string(frames) + " frames" + kept};
  return notMade("ffmpeg could not make '" + video_ + "'" + (why.empty() ? "" : " (" + why + ")"));
#endif
}

}  // namespace torvella::lab
