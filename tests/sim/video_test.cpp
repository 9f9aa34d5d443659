// A video replaces the file of its name only when ffmpeg has made it
// whole, and the runner answers a stop while ffmpeg runs. A stand-in
// ffmpeg (a script first on the PATH) makes the slow encode that a stop
// has to cut short; the real one, where installed, shows the rest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "sim_process.h"

namespace torvella::sim {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

// The start of a file: enough to tell an old file of a few words from
// anything else, without a whole video in a failure's message.
std::string Head(const fs::path& file) { return ReadFile(file).substr(0, 64); }

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// Waits for the process at most `limit`; one that is still running then is
// killed and -1 returned, so that a runner deaf to signals fails the test
// rather than hangs it.
int WaitWithin(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = Clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A directory with a user's old video and results, and an ffmpeg that
// writes the start of a video, says it has begun (its process id in
// `ffmpeg.pid`) and then takes its time.
class TSlowEncode {
 public:
  TSlowEncode() {
    fs::create_directory(dir_ / "bin");
    std::ofstream(dir_ / "bin" / "ffmpeg") << "#!/bin/sh\n"
                                            << "for last; do :; done\n"
                                            << "printf 'GIF89a, cut short' > \"$last\"\n"
                                            << "echo $$ > '" << (dir_ / "ffmpeg.pid").string() << "'\n"
                                            << "exec sleep 60\n";
    fs::permissions(dir_ / "bin" / "ffmpeg", fs::perms::owner_all);
    std::ofstream(dir_ / "keep.gif") << "the old video";
    std::ofstream(dir_ / "keep.csv") << "the old series";
  }
  pid_t Start() const {
    const char* path = std::getenv("PATH");
    return StartCommand({"/usr/bin/env", "PATH=" + (dir_ / "bin").string() + ":" + (path ? path : "/usr/bin"),
                         TORVELLA_SIM_BINARY, "--seed", "7", "--steps", "20", "--every", "10", "--video",
                         (dir_ / "keep.gif").string(), "--csv", (dir_ / "keep.csv").string()},
                        dir_ / "out", dir_ / "err");
  }
  const TScratchDir& Dir() const { return dir_; }
  fs::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  TScratchDir dir_;
};

class VideoStopped : public ::testing::TestWithParam<int> {};

TEST_P(VideoStopped, EndsFfmpegAndLeavesEveryFileAsItWas) {
  const int signal = GetParam();
  TSlowEncode encode;
  const pid_t pid = encode.Start();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForLines(encode / "ffmpeg.pid", 1)) << ReadFile(encode / "err");
  const pid_t ffmpeg = std::stoi(ReadFile(encode / "ffmpeg.pid"));
  kill(pid, signal);
  EXPECT_EQ(WaitWithin(pid), 128 + signal) << ReadFile(encode / "err");
  EXPECT_NE(ReadFile(encode / "err").find("while ffmpeg was making the video; no output file was written or changed"),
            std::string::npos)
      << ReadFile(encode / "err");
  EXPECT_EQ(Head(encode / "keep.gif"), "the old video");
  EXPECT_EQ(Head(encode / "keep.csv"), "the old series");
  EXPECT_EQ(Temporaries(encode.Dir()), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(encode / "keep.gif.frames/frame-000002.png"));
  // ffmpeg went with the runner, not left running on its own.
  const bool ffmpegAlive = kill(ffmpeg, 0) == 0;
  if (ffmpegAlive) kill(ffmpeg, SIGKILL);
  EXPECT_FALSE(ffmpegAlive);
}

INSTANTIATE_TEST_SUITE_P(Signals, VideoStopped, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(Video, APipeAsTheVideoWaitsForItsReaderOnlyUntilAStop) {
  for (const int signal : {SIGTERM, SIGINT}) {
    TScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "ff.gif").c_str(), 0600), 0);
    const pid_t pid = StartSim({"--seed", "7", "--steps", "20", "--every", "10", "--video", (dir / "ff.gif").string()},
                               dir / "out", dir / "err");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, signal);
    EXPECT_EQ(WaitWithin(pid), 128 + signal) << ReadFile(dir / "err");
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    // A reader that comes and goes frees a writer still waiting (an ffmpeg
    // left behind by a runner that had to be killed), so that a failure
    // leaves no process behind.
    const int fd = ::open((dir / "ff.gif").c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  // With a reader, the video is written into the pipe.
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "ff.gif").c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = ReadFile(dir / "ff.gif"); });
  const auto r = RunSim({"--seed", "7", "--steps", "20", "--every", "10", "--video", (dir / "ff.gif").string()});
  reader.join();
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(got.substr(0, 4), "GIF8");
}

TEST(Video, AFailedEncodeKeepsTheOldVideoAndASuccessfulOneReplacesIt) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  TScratchDir dir;
  const auto video = dir / "keep.gif";
  std::ofstream(video) << "the old video";
  ::chmod(video.c_str(), 0640);
  // A file size limit fails ffmpeg's writes as a full disk does; the
  // frames, each far smaller, still fit.
  const auto full = RunSim({"--seed", "7", "--steps", "200", "--every", "2", "--video", video.string()}, "-f 200");
  EXPECT_EQ(full.ExitCode, 1);
  EXPECT_NE(full.Err.find("ffmpeg could not make '" + video.string() + "' ("), std::string::npos) << full.Err;
  EXPECT_NE(full.Err.find("the 101 frames are kept in"), std::string::npos) << full.Err;
  // ffmpeg's complaint names the video, not a temporary the user never saw.
  EXPECT_EQ(full.Err.find(".tmp-"), std::string::npos) << full.Err;
  EXPECT_EQ(Head(video), "the old video");
  EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});

  fs::remove_all(dir / "keep.gif.frames");
  const auto made = RunSim({"--seed", "7", "--steps", "20", "--every", "10", "--video", video.string()});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  EXPECT_EQ(ReadFile(video).substr(0, 4), "GIF8");
  struct stat st {};
  ASSERT_EQ(::stat(video.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

struct TRefusedVideo {
  std::string Name;
  std::string Video;   // {DIR} the scratch directory
  int Status;
  std::string Reason;  // part of the one line on standard error
};

void PrintTo(const TRefusedVideo& c, std::ostream* out) { *out << c.Name; }

class VideoRefused : public ::testing::TestWithParam<TRefusedVideo> {};

// Refused before the first step: no frames, no folder made, nothing else
// touched.
TEST_P(VideoRefused, BeforeAnyStepWithOneLine) {
  const TRefusedVideo& c = GetParam();
  TScratchDir dir;
  fs::create_directory(dir / "folder.gif");
  const auto entries = [&] {
    auto names = dir.Entries();
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = entries();
  const std::string video = InDir(c.Video, dir.Path());
  const auto r = RunSim({"--seed", "1", "--steps", "5", "--video", video});
  EXPECT_EQ(r.ExitCode, c.Status);
  EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
  EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find(video), std::string::npos) << r.Err;
  EXPECT_EQ(entries(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, VideoRefused,
    ::testing::Values(TRefusedVideo{"Folder", "{DIR}/folder.gif", 1, "Is a directory"},
                      TRefusedVideo{"MissingFolder", "{DIR}/no/such/v.gif", 1, "No such file or directory"},
                      TRefusedVideo{"Percent", "{DIR}/v%03d.gif", 2, "holds a '%'"},
                      TRefusedVideo{"PercentInAFolder", "{DIR}/50%/v.mp4", 2, "holds a '%'"}),
    [](const auto& info) { return info.param.Name; });

// A link planted at a frame's name is replaced by the frame; neither the
// file it leads to nor a file at its dangling end is written.
TEST(Frames, ALinkAtAFramesNameIsReplacedNotWrittenThrough) {
  TScratchDir dir;
  ASSERT_EQ(RunSim({"--seed", "2", "--steps", "3", "--frames", (dir / "clean").string()}).ExitCode, 0);
  fs::create_directory(dir / "f");
  std::ofstream(dir / "victim") << "mine";
  fs::create_symlink("../victim", dir / "f" / "frame-000001.png");
  fs::create_symlink("../planted.png", dir / "f" / "frame-000002.png");
  const auto r = RunSim({"--seed", "2", "--steps", "3", "--frames", (dir / "f").string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Head(dir / "victim"), "mine");
  EXPECT_FALSE(fs::exists(dir / "planted.png"));
  for (const char* frame : {"frame-000001.png", "frame-000002.png"}) {
    EXPECT_FALSE(fs::is_symlink(dir / "f" / frame)) << frame;
    EXPECT_TRUE(ReadFile(dir / "f" / frame) == ReadFile(dir / "clean" / frame)) << frame;
  }
}

}  // namespace
}  // namespace torvella::sim
