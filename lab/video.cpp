#include "video.h"

#include <fcntl.h>
#include <unistd.h>
#if !defined(__EMSCRIPTEN__)
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

TVideoResult EncodeVideo(const std::string& video, long long frames) {
  const std::string dir = VideoFramesDir(video);
  const std::string kept = "; the " + std::to_string(frames) + " frames are kept in '" + dir + "'";
  const auto ffmpeg = FindOnPath("ffmpeg");
  const auto args = VideoEncoderArguments(dir, video);
  if (!ffmpeg || !args) return {false, "ffmpeg is not installed, so no video was made" + kept};
#if defined(__EMSCRIPTEN__)
  return {false, "no program can be started here, so no video was made" + kept};
#else
  std::vector<std::string> all = {*ffmpeg};
  all.insert(all.end(), args->begin(), args->end());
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
    return {false, "ffmpeg could not be started, so no video was made" + kept};
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return {true, "the video '" + video + "' was made from " + std::to_string(frames) + " frames" + kept};
  return {false, "ffmpeg could not make '" + video + "'" + (why.empty() ? "" : " (" + why + ")") + kept};
#endif
}

}  // namespace torvella::lab
