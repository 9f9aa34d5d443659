// A single run either leaves complete files or leaves what was there: the
// runner driven through its binary into failures, with files it must not
// touch lying around.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <thread>

#include "sim_process.h"

namespace torvella::sim {
using namespace lab;
namespace {

using namespace testing;

// Files a user had before the run, and a directory where a file could go.
class TFixture {
 public:
  // The link's target is relative, so it leads to the keep.csv beside it. Each stream is a
  // temporary that closes at the end of its statement, so the content is in the file before a run
  // starts.
  TFixture() {
    std::ofstream(dir_ / "keep.csv") << "data\n";
    std::ofstream(dir_ / "old.png") << "an old picture";
    fs::create_directory(dir_ / "d.csv");
    fs::create_symlink("keep.csv", dir_ / "link.csv");
  }
  // The cases are built before any scratch directory exists, so they write {DIR} and get the real
  // path here.
  std::vector<std::string> Args(const std::vector<std::string>& args) const { return InDir(args, dir_.Path()); }
  // Everything in the directory with its content.
  std::map<std::string, std::string> State() const {
    // Keyed by name, so two states compare equal whatever order the directory is listed in.
    std::map<std::string, std::string> state;
    for (const auto& name : dir_.Entries()) {
      const auto p = dir_ / name;
      // The link check comes first because is_directory and ReadFile would follow the link. As it
      // stands, link.csv is recorded as "-> keep.csv", and a run that replaced the link with a
      // plain file of the same content would be noticed.
      state[name] = fs::is_symlink(p) ? "-> " + fs::read_symlink(p).string()
                    : fs::is_directory(p) ? "dir"
                                          : ReadFile(p);
    }
    return state;
  }
  const TScratchDir& Dir() const { return dir_; }

 private:
  TScratchDir dir_;
};

struct TFailCase {
  std::string Name;
  std::vector<std::string> Args;
  std::string Limit;  // ulimit option: "-f 4" (a full disk), "-v 2000000" (little memory)
  // In the cases below, 1 is a run that failed on a file or on memory, and 2 a command line
  // refused for outputs that clash.
  int Status;
  std::string Reason;  // part of the one line on standard error
  // A world past a gigabyte first says what it needs, on a line of its
  // own, before it is built and fails.
  std::string Before = "";
};

void PrintTo(const TFailCase& c, std::ostream* out) { *out << c.Name; }

class FailingRun : public ::testing::TestWithParam<TFailCase> {};

TEST_P(FailingRun, SaysWhyInOneLineAndChangesNoFile) {
  TFixture fixture;
  const auto before = fixture.State();
  const auto r = RunSim(fixture.Args(GetParam().Args), GetParam().Limit);
  EXPECT_EQ(r.ExitCode, GetParam().Status) << r.Err;
  // The reason goes through Args as well, so that a {DIR} in it becomes the path the message
  // really names.
  EXPECT_NE(r.Err.find(fixture.Args({GetParam().Reason})[0]), std::string::npos) << r.Err;
  const std::string& first = GetParam().Before;
  // Counting line feeds also catches a file name printed raw: the line feed in the
  // ControlCharactersInAName path would add a line if it were not escaped.
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), first.empty() ? 1 : 2) << r.Err;
  if (!first.empty()) {
    EXPECT_EQ(r.Err.find(first), 0u) << r.Err;
  }
  EXPECT_EQ(fixture.State(), before);  // byte for byte, and no temporary left
}

const std::vector<std::string> kRun = {"--seed", "1", "--steps", "300"};

// Puts the common options in front of a case's own; the argument is a copy, so kRun stays as it
// is.
std::vector<std::string> Run(std::vector<std::string> more) {
  more.insert(more.begin(), kRun.begin(), kRun.end());
  return more;
}

// Most cases name an existing file next to the output that fails, so replacing one before all are
// complete would show. DiskFullWhileWritingThePicture has the agents fit under the limit and the
// picture not, and keep.csv must still hold its old data. {DIR}/./keep.csv and link.csv differ
// from {DIR}/keep.csv as text but lead to the same file. "File too large" is the system's text for
// a write past the ulimit -f size.
INSTANTIATE_TEST_SUITE_P(
    Outputs, FailingRun,
    ::testing::Values(
        TFailCase{"LaterOutputCannotBeOpened", Run({"--csv", "{DIR}/keep.csv", "--png", "/nonexistent/x.png"}), "", 1,
                  "cannot write '/nonexistent/x.png': No such file or directory"},
        TFailCase{"OutputIsADirectory", Run({"--csv", "{DIR}/keep.csv", "--png", "{DIR}/d.csv"}), "", 1,
                  "'{DIR}/d.csv': Is a directory"},
        TFailCase{"DiskFullWhileWritingTheSeries", Run({"--csv", "{DIR}/keep.csv", "--png", "{DIR}/old.png"}), "-f 4", 1,
                  "'{DIR}/keep.csv': File too large"},
        TFailCase{"DiskFullWhileWritingThePicture",
                  Run({"--agents-out", "{DIR}/keep.csv", "--png", "{DIR}/old.png"}), "-f 8", 1,
                  "'{DIR}/old.png': File too large"},
        TFailCase{"DiskFullOnTheFirstFrame", Run({"--frames", "{DIR}", "--png", "{DIR}/old.png"}), "-f 1", 1,
                  "frame-000000.png': File too large"},
        TFailCase{"OnePathTwice", Run({"--csv", "{DIR}/keep.csv", "--agents-out", "{DIR}/./keep.csv"}), "", 2,
                  "--csv and --agents-out both write"},
        TFailCase{"OnePathThroughALink", Run({"--chemical-out", "{DIR}/link.csv", "--png", "{DIR}/keep.csv"}), "",
                  2, "--chemical-out and --png both write"},
        TFailCase{"WorldTooBigForTheMemory",
                  Run({"--width", "8192", "--height", "8192", "--cell-size", "1", "--agents", "10000000", "--csv",
                       "{DIR}/keep.csv"}),
                  "-v 2000000", 1, "out of memory: the world of --width, --height, --cell-size and --agents",
                  "torvella-sim: a world of 8192 x 8192 pixels in cells of 1 with 10000000 agents needs about "},
        TFailCase{"ControlCharactersInAName", Run({"--csv", "{DIR}/x\x1b[2J\n.csv", "--png", "{DIR}/x\x1b[2J\n.csv"}), "",
                  2, "x\\x1b[2J\\x0a.csv"},
        TFailCase{"AnOutputAmongTheFrames", Run({"--frames", "{DIR}", "--png", "{DIR}/frame-000002.png"}), "", 2,
                  "--png '{DIR}/frame-000002.png' is one of the files --frames"}),
    [](const auto& info) { return info.param.Name; });

TEST(FramesOnAFullDisk, EveryFrameLeftIsAWholePicture) {
  TFixture fixture;
  // The limit holds for each file, not for their sum, so frames succeed until one grows past it.
  const auto r = RunSim(fixture.Args({"--seed", "1", "--steps", "30", "--frames", "{DIR}/frames"}), "-f 8");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("File too large"), std::string::npos) << r.Err;
  int frames = 0;
  for (const auto& e : fs::directory_iterator(fixture.Dir() / "frames")) {
    const std::string png = ReadFile(e.path());
    ++frames;
    // A leftover under some other name in the directory fails here.
    EXPECT_EQ(e.path().filename().string().rfind("frame-", 0), 0u) << e.path();
    // Guards the subtraction below, which would wrap around for a shorter file.
    ASSERT_GT(png.size(), 12u);
    // A PNG closes with a 12-byte IEND chunk: four zero bytes of length, the name, and a four-byte
    // checksum. The first eight are compared, and the explicit length 8 keeps the string from
    // ending at its first zero.
    EXPECT_EQ(png.substr(png.size() - 12, 8), std::string("\0\0\0\0IEND", 8)) << e.path();
  }
  EXPECT_GT(frames, 0);  // the small first frames fit
}

class Stopped : public ::testing::TestWithParam<int> {};

TEST_P(Stopped, ARunStoppedBySignalChangesNoFile) {
  TFixture fixture;
  const auto before = fixture.State();
  // The child's output goes to a directory of its own, or out and err would count as changes in
  // the fixture.
  TScratchDir io;
  // Two billion steps keep the run from ending before the signal. The series goes through the
  // link, so the link and its target are both at stake.
  const pid_t pid = StartSim(fixture.Args({"--seed", "1", "--steps", "2000000000", "--csv", "{DIR}/link.csv",
                                           "--png", "{DIR}/old.png"}),
                             io / "out", io / "err");
  ASSERT_GT(pid, 0);
  // Wait until the run is under way: its temporaries are there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // A larger number of entries is the sign; the deadline keeps a run that never gets there from
  // hanging the test.
  while (fixture.State().size() == before.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The first temporary may appear while the run is still setting up, so it gets a moment more to
  // reach its steps.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, GetParam());
  // The shell's convention for a process ended by a signal: SIGINT is 2, so 130.
  EXPECT_EQ(WaitSim(pid), 128 + GetParam());
  const std::string err = ReadFile(io / "err");
  EXPECT_NE(err.find("no output file was written or changed"), std::string::npos) << err;
  // Equality covers the temporaries too: one left behind would be an extra entry.
  EXPECT_EQ(fixture.State(), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, Stopped,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGXCPU, SIGALRM),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace torvella::sim
