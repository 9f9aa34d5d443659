// What happens to the user's files when runs collide, are stopped, or meet
// files and inputs that cannot be handled as usual.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "lab/atomic_file.h"
#include "lab/results.h"
#include "sim_process.h"

namespace torvella::sim {
using namespace lab;
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

// Takes the first list by value, so shared ones such as kSlowSweep are extended in a copy and stay
// unchanged for the next test.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A sweep of many short runs, one at a time, so that it can be stopped
// between rows.
const std::vector<std::string> kSlowSweep = {"--seed", "1", "--steps", "20000", "--sweep", "threshold=0:180:6",
                                             "--jobs", "1"};

// The first sweep runs in the background and is caught in the middle, the second is tried against
// the same file, and then the first is stopped and its partial file read back.
TEST(TwoSweeps, TheSecondOnOneResultsFileIsRefusedAndTheFirstKeepsItsRows) {
  TScratchDir dir;
  const auto results = dir / "r.csv";
  const pid_t first = StartSim(Join(kSlowSweep, {"--results", results.string()}), dir / "out", dir / "err");
  ASSERT_GT(first, 0);
  // Two lines are the header and one finished row, so the first sweep surely holds the partial
  // file by now.
  ASSERT_TRUE(WaitForLines(dir / "r.csv.partial", 2));
  // This sweep has 3 runs where the first has 31, so a row of its own in the file would give
  // itself away by its total.
  const auto second = RunSim({"--seed", "5", "--steps", "10", "--runs", "3", "--results", results.string()});
  EXPECT_EQ(second.ExitCode, 1);
  EXPECT_NE(second.Err.find("another sweep is writing '" + results.string() + ".partial'"), std::string::npos)
      << second.Err;
  kill(first, SIGTERM);
  EXPECT_EQ(WaitSim(first), 128 + SIGTERM);
  // Only the first sweep's rows, each whole.
  const auto rows = ReadResults((dir / "r.csv.partial").string(), false, false);
  ASSERT_TRUE(std::holds_alternative<std::vector<TResultRow>>(rows)) << std::get<std::string>(rows);
  // threshold=0:180:6 has both ends included: 180 / 6 = 30 steps, so 31 values and 31 runs.
  for (const auto& row : std::get<std::vector<TResultRow>>(rows)) EXPECT_EQ(row.Identity.TotalRuns, 31);
  // The final name must not appear for a sweep that was cut short; its rows stay in the partial
  // file.
  EXPECT_FALSE(fs::exists(results));
  EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

class ResumeStopped : public ::testing::TestWithParam<int> {};

// A resume adds each finished row to the partial file at once, and every
// signal that ends a process ends it cleanly: a storm of stops loses no row.
TEST_P(ResumeStopped, KeepsEveryFinishedRowInThePartialFile) {
  // Three stages on one results file: a sweep stopped by SIGTERM, a resume stopped by the signal
  // under test, and a resume that runs to the end.
  TScratchDir dir;
  const auto partial = dir / "r.csv.partial";
  const auto args = Join(kSlowSweep, {"--results", (dir / "r.csv").string()});
  const pid_t pid = StartSim(args, dir / "out", dir / "err");
  ASSERT_TRUE(WaitForLines(partial, 3));
  kill(pid, SIGTERM);
  ASSERT_EQ(WaitSim(pid), 128 + SIGTERM);
  const auto before = Lines(ReadFile(partial));
  // The complete file has 32 lines, the header and 31 rows. With all of them present there would
  // be nothing left to resume.
  ASSERT_LT(before.size(), 32u) << "the sweep ended before the signal; the test shows nothing";

  const pid_t again = StartSim(Join(args, {"--resume"}), dir / "out", dir / "err");
  // Waiting for two lines beyond the old ones proves that the resume itself has added rows before
  // it is stopped.
  ASSERT_TRUE(WaitForLines(partial, before.size() + 2));
  // Counted before the signal, so it is a lower bound: rows finished between this line and the
  // stop may come on top.
  const std::size_t seen = Lines(ReadFile(partial)).size();
  kill(again, GetParam());
  EXPECT_EQ(WaitSim(again), 128 + GetParam()) << ReadFile(dir / "err");
  const std::string after = ReadFile(partial);
  EXPECT_GE(Lines(after).size(), seen);
  // Starts at 1 to pass over the header. The line feed in the search makes sure the row is still
  // whole and ended, not merely the start of a damaged line; its place in the file does not
  // matter.
  for (std::size_t i = 1; i < before.size(); ++i) EXPECT_NE(after.find(before[i] + "\n"), std::string::npos);
  EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});

  // And the next resume completes the file in run order.
  const auto done = RunSim(Join(args, {"--resume"}));
  ASSERT_EQ(done.ExitCode, 0) << done.Err;
  const auto rows = Lines(ReadFile(dir / "r.csv"));
  ASSERT_EQ(rows.size(), 32u);
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(Fields(rows[i])[0], std::to_string(i - 1));
  // Once the results are complete the partial file is gone, and the record beside them exists.
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_TRUE(fs::exists(dir / "r.csv.meta.json"));
}

// SIGTERM is left out because the test's first stage already stops a sweep with it.
INSTANTIATE_TEST_SUITE_P(Signals, ResumeStopped, ::testing::Values(SIGHUP, SIGPIPE, SIGUSR1, SIGXCPU, SIGALRM),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(Outputs, TheDesignIsNeverOverwritten) {
  TScratchDir dir;
  const std::string design = "threshold,agents\n5,10\n";
  std::ofstream(dir / "d.csv") << design;
  fs::create_symlink("d.csv", dir / "link.csv");
  // Three spellings of one file: its own name, a link to it, and a path with a dot in it.
  // Comparing the paths as text would catch just the first.
  for (const std::string out : {"d.csv", "link.csv", "./d.csv"}) {
    const auto r = RunSim({"--seed", "1", "--steps", "10", "--design", (dir / "d.csv").string(), "--results",
                           (dir / out).string()});
    EXPECT_EQ(r.ExitCode, 2) << out;
    EXPECT_NE(r.Err.find("--results would overwrite the file --design reads"), std::string::npos) << r.Err;
  }
  EXPECT_EQ(ReadFile(dir / "d.csv"), design);
  // The design and the link, and nothing else: no partial file, temporary or .meta.json from the
  // refused runs.
  EXPECT_EQ(dir.Entries().size(), 2u);
}

TEST(Options, AnOptionIsNeverTakenAsAValue) {
  TScratchDir dir;
  // Taken as a value, --csv would become the picture's file name, and a.csv would be left over as
  // a stray argument.
  const auto r = RunSim({"--seed", "1", "--steps", "1", "--png", "--csv", (dir / "a.csv").string()});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_NE(r.Err.find("--png needs a value, and '--csv' is an option"), std::string::npos) << r.Err;
  // A relative name, so this looks in the test's own working directory, which the child inherits.
  EXPECT_FALSE(fs::exists("--csv"));
  EXPECT_TRUE(dir.Entries().empty());
  // The explicit form still names such a file.
  const auto named = RunSim({"--seed", "1", "--steps", "1", "--png=" + (dir / "--x.png").string()});
  EXPECT_EQ(named.ExitCode, 0) << named.Err;
  EXPECT_TRUE(fs::exists(dir / "--x.png"));
}

// Every subcommand walks its options alike: a file name is never taken
// from the next option. Each runs in a folder of its own, where a file
// named after an option would show up.
TEST(Options, NoSubcommandTakesAnOptionAsAValue) {
  TScratchDir dir;
  // A real results file for the merge cases to name, so that the misplaced option is what they are
  // refused for.
  const auto shard = RunSim({"--seed", "1", "--steps", "5", "--runs", "2", "--results", (dir / "part-0.csv").string()});
  ASSERT_EQ(shard.ExitCode, 0) << shard.Err;
  // Taken after the first sweep, so its own files count as already there.
  const auto before = dir.Entries();
  const fs::path cwd = fs::current_path();
  // The child starts in the working directory of this process, so a file wrongly named --csv or
  // --steps would land in the scratch directory, where the comparison of entries sees it.
  fs::current_path(dir.Path());
  for (const auto& [args, reason] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"merge", "--out", "--csv", "part-0.csv"}, "--out needs a value, and '--csv' is an option"},
           {{"merge", "-o", "--csv", "part-0.csv"}, "-o needs a value, and '--csv' is an option"},
           {{"plan", "--seed", "1", "--runs", "2", "--run", "--steps", "5"}, "--run needs a value, and '--steps'"},
           {{"--seed", "1", "--runs", "2", "--results", "--series-dir", "s"}, "--results needs a value"}}) {
    const auto r = RunSim(args);
    EXPECT_EQ(r.ExitCode, 2) << args[1];
    EXPECT_NE(r.Err.find(reason), std::string::npos) << r.Err;
    EXPECT_EQ(dir.Entries(), before) << args[1];
  }
  // The working directory belongs to the whole process, so later tests would inherit the change.
  // The loop uses EXPECT and not ASSERT, so a failed check still reaches this line.
  fs::current_path(cwd);
}

TEST(Outputs, StandardOutputThatCannotBeWrittenFails) {
  // The texts are short enough to sit in a buffer, so the error may not show until the output is
  // flushed; a program that did not check that flush would exit with 0.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"plan", "--seed", "1", "--steps", "5", "--runs", "3", "--run", "1"}}) {
    TScratchDir io;
    // On Linux each write to /dev/full fails as if the disk were full. Standard error goes to a
    // file, so the message can still be read.
    const int status = WaitSim(StartSim(args, "/dev/full", io / "err"));
    EXPECT_EQ(status, 1) << args[0];
    EXPECT_NE(ReadFile(io / "err").find("writing to standard output failed"), std::string::npos) << args[0];
  }
}

TEST(Outputs, APipeWithoutAReaderDoesNotHoldOffAStop) {
  TScratchDir dir;
  // Opening a pipe for writing waits until someone opens it for reading, and nobody does here.
  ASSERT_EQ(::mkfifo((dir / "ff").c_str(), 0600), 0);
  const pid_t pid = StartSim({"--seed", "1", "--steps", "10", "--csv", (dir / "ff").string()}, dir / "out",
                             dir / "err");
  // Gives the run time to reach the pipe. The signal then has to break the wait, not be noted and
  // followed by more waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGINT);
  EXPECT_EQ(WaitSim(pid), 128 + SIGINT) << ReadFile(dir / "err");
}

// Everything waiting in a pipe whose read end was opened without waiting.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  // Ends on 0, when the pipe is empty and no writer is left, and also on -1, which a non-blocking
  // read gives for an empty pipe that still has a writer.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// A pipe or a device as the results (of a sweep, a merge, a single run's
// summary) takes the rows as they come, and nothing is written beside it:
// a .meta.json there would describe no file. Nor can a resume read rows
// back from one.
TEST(Outputs, APipeOrADeviceAsTheResultsGetsTheRowsAndNothingBesideIt) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;  // {OUT}: the pipe or device
    std::size_t Lines;              // the header and the rows
  };
  // Three thresholds make three rows, so sweep and merge give 4 lines with the header; the summary
  // of a single run gives 2.
  const std::vector<std::string> sweep = {"--seed", "1", "--steps", "10", "--agents", "20", "--sweep",
                                          "threshold=0,30,60"};
  const std::vector<TCase> cases = {
      {"sweep", Join(sweep, {"--results", "{OUT}"}), 4},
      {"sweep, one job", Join(sweep, {"--jobs", "1", "--results={OUT}"}), 4},
      {"summary", {"--seed", "1", "--steps", "10", "--summary", "{OUT}"}, 2},
      {"merge", {"merge", "--out", "{OUT}", "{IN}"}, 4},
  };
  for (const TCase& c : cases) {
    for (const bool pipe : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (pipe ? ", a pipe" : ", /dev/null"));
      TScratchDir dir;
      const auto in = dir / "in.csv";
      // Made in each round, though just the merge reads it: every round has a new directory, and
      // the listing checked below is then the same for all cases.
      ASSERT_EQ(RunSim(Join(sweep, {"--results", in.string()})).ExitCode, 0);
      const auto out = dir / "out.csv";
      int reader = -1;
      if (pipe) {
        ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
        // The read end must be open before the run, or the run would wait for a reader. Without
        // O_NONBLOCK this call would itself wait for a writer that has not been started yet.
        reader = ::open(out.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
      } else {
        // The link gives the device a name in the scratch directory, so a file written beside it
        // would show up there.
        fs::create_symlink("/dev/null", out);
      }
      std::vector<std::string> args;
      for (std::string a : c.Args) {
        // The marks are searched for and not compared, because one case has {OUT} inside
        // --results={OUT}. The count of 5 is the length of {OUT}; {IN} has 4 characters, and
        // replace stops at the end of the string, so {IN} has to stand last in its argument.
        for (const auto& [mark, path] : {std::pair{"{OUT}", out}, std::pair{"{IN}", in}})
          if (const auto at = a.find(mark); at != std::string::npos) a.replace(at, 5, path.string());
        args.push_back(a);
      }
      // Nothing reads the pipe while the run goes on, so the rows have to fit in the pipe's
      // buffer; a few short lines do.
      const auto r = RunSim(args);
      EXPECT_EQ(r.ExitCode, 0) << r.Err;
      if (pipe) {
        // The run has ended, so the pipe holds all it will ever get.
        EXPECT_EQ(Lines(Drain(reader)).size(), c.Lines);
        ::close(reader);
      }
      std::vector<std::string> entries;
      for (const auto& e : fs::directory_iterator(out.parent_path())) entries.push_back(e.path().filename());
      std::sort(entries.begin(), entries.end());
      // The one .meta.json belongs to in.csv, from the sweep that made it. An out.csv.meta.json or
      // out.csv.partial would break the equality.
      EXPECT_EQ(entries, (std::vector<std::string>{"in.csv", "in.csv.meta.json", "out.csv"}));
      // The pipe has no reader any more, so a resume that opened it for writing would wait; the
      // refusal has to come before that.
      const auto resumed = RunSim(Join(sweep, {"--resume", "--results", out.string()}));
      EXPECT_EQ(resumed.ExitCode, 2);
      EXPECT_NE(resumed.Err.find("--resume: '" + out.string() + "' is a device or a pipe, which keeps no rows"),
                std::string::npos)
          << resumed.Err;
    }
  }
}

TEST(Design, EndlessLinesAreRefusedAtOnceAndSpreadsheetTablesRead) {
  // /dev/zero never ends a line, so the reader has to give up at a length of its own. The memory
  // limit, about 390 MiB, makes a reader that kept on collecting fail soon instead of filling the
  // machine.
  const auto endless = RunSim({"--seed", "1", "--steps", "10", "--design", "/dev/zero"}, "-v 400000");
  EXPECT_EQ(endless.ExitCode, 2);
  EXPECT_NE(endless.Err.find("line 1 is longer than"), std::string::npos) << endless.Err;

  // A byte-order mark and CRLF line ends, as a spreadsheet saves a table.
  TScratchDir dir;
  std::ofstream(dir / "plain.csv") << "threshold,agents\n5,10\n90,20\n";
  std::ofstream(dir / "sheet.csv") << "\xEF\xBB\xBFthreshold,agents\r\n5,10\r\n90,20\r\n";
  std::string rows[2];
  int i = 0;
  for (const char* name : {"plain.csv", "sheet.csv"}) {
    const auto r = RunSim({"--seed", "1", "--steps", "20", "--design", (dir / name).string(), "--results", "-"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The time each run took differs from one execution to the next and has to go before the two
    // outputs can be compared.
    rows[i++] = WithoutWallSeconds(r.Out);
  }
  EXPECT_EQ(rows[0], rows[1]);
  // The header and two rows. Without this, two outputs that were both empty would count as equal.
  EXPECT_EQ(Lines(rows[0]).size(), 3u);
}

TEST(Provenance, AnyFileNameGivesValidTextAndALongAxisStaysSmall) {
  TScratchDir dir;
  // The literal is split because a hex escape takes every hex digit that follows, and the b of
  // b.csv is one.
  const std::string name = (dir / "a\xFF" "b.csv").string();
  ASSERT_EQ(RunSim({"--seed", "1", "--steps", "5", "--summary", name}).ExitCode, 0);
  const std::string meta = ReadFile(name + ".meta.json");
  EXPECT_EQ(meta.find('\xFF'), std::string::npos);
  // In the file this reads a\\xFFb.csv: the byte is spelled as a backslash, xFF, and JSON doubles
  // the backslash.
  EXPECT_NE(meta.find("a\\\\xFFb.csv"), std::string::npos) << meta;

  const auto results = dir / "long.csv";
  // From -3000 to 0 in steps of 1 there are 3001 values, and two thresholds double that to 6002
  // runs; with 0 steps they stay cheap.
  const auto r = RunSim({"--seed", "1", "--steps", "0", "--sweep", "agents=-3000:0:1", "--sweep",
                         "threshold=5,10", "--results", results.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string long_meta = ReadFile(results.string() + ".meta.json");
  // The long axis is recorded by its count and the text it was given as, the short one below by
  // its values.
  EXPECT_NE(long_meta.find(R"({"name": "agents", "count": 3001, "items": ["-3000:0:1"]})"), std::string::npos)
      << long_meta;
  EXPECT_NE(long_meta.find(R"({"name": "threshold", "values": [5, 10]})"), std::string::npos) << long_meta;
  // Writing out 3001 values would take more than 3000 characters, so the bound fails if the long
  // axis is ever listed in full.
  EXPECT_LT(long_meta.size(), 2000u);
}

TEST(Recording, AnUnfrozenRunRecordsItsLastStep) {
  TScratchDir dir;
  ASSERT_EQ(RunSim({"--seed", "3", "--steps", "10", "--csv", (dir / "all.csv").string()}).ExitCode, 0);
  ASSERT_EQ(RunSim({"--seed", "3", "--steps", "10", "--record-every", "4", "--csv", (dir / "some.csv").string()})
                .ExitCode,
            0);
  const auto all = Lines(ReadFile(dir / "all.csv"));
  // The header and ten rows, so the indices below are known to exist.
  ASSERT_EQ(all.size(), 11u);
  EXPECT_EQ(Lines(ReadFile(dir / "some.csv")),
            (std::vector<std::string>{all[0], all[1], all[5], all[9], all[10]}));
}

// A destination the final rename could not replace is refused before the
// first step, and nothing else is replaced.
TEST(Outputs, AnImmutableFileIsRefusedBeforeTheRun) {
  TScratchDir dir;
  std::ofstream(dir / "a.csv") << "old";
  std::ofstream(dir / "p.png") << "old";
  // Setting the flag needs both a file system that knows it and the right to set it; where either
  // is missing the test is skipped.
  if (std::system(("chattr +i '" + (dir / "p.png").string() + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "this file system has no immutable flag";
  // With two billion steps, a refusal that waited until the final rename would not come in any
  // useful time.
  const auto r = RunSim({"--seed", "1", "--steps", "2000000000", "--csv", (dir / "a.csv").string(), "--png",
                         (dir / "p.png").string()});
  (void)std::system(("chattr -i '" + (dir / "p.png").string() + "'").c_str());
  // The flag is already off again at this point, so the file can be deleted whichever of the
  // checks fails.
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("cannot replace '" + (dir / "p.png").string() + "'"), std::string::npos) << r.Err;
  // The series is named first and could have been replaced, but it has to stay as it was when the
  // picture cannot be.
  EXPECT_EQ(ReadFile(dir / "a.csv"), "old");
  EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

// --- replacing several files ------------------------------------------------

TEST(CommitAll, PutsBackWhatItReplacedWhenALaterRenameFails) {
  TScratchDir dir;
  std::ofstream(dir / "a.csv") << "old a";
  // The three destinations differ on purpose: a.csv exists and must get its old content back,
  // b.csv does not exist and must be gone again, and c.csv is where the commit fails.
  TAtomicFile a((dir / "a.csv").string()), b((dir / "b.csv").string()), c((dir / "c.csv").string());
  // All three are opened while c.csv is still free, so the trouble first arises at the rename.
  ASSERT_TRUE(a.Open() && b.Open() && c.Open());
  a.Stream() << "new a";
  b.Stream() << "new b";
  c.Stream() << "new c";
  // c's place is taken by a directory that holds a file: no rename can
  // replace it.
  fs::create_directories(dir / "c.csv" / "inside");
  std::string error;
  // The files are given in this order so that two could already be in place when the third fails.
  EXPECT_FALSE(CommitAll({&a, &b, &c}, error));
  EXPECT_NE(error.find("cannot replace '" + (dir / "c.csv").string() + "'"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(dir / "a.csv"), "old a");
  EXPECT_FALSE(fs::exists(dir / "b.csv"));
  EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});

  // With the obstacle gone, new objects write the same destinations, which shows that the failed
  // commit left nothing in the way.
  fs::remove_all(dir / "c.csv");
  TAtomicFile a2((dir / "a.csv").string()), c2((dir / "c.csv").string());
  ASSERT_TRUE(a2.Open() && c2.Open());
  a2.Stream() << "new a";
  c2.Stream() << "new c";
  EXPECT_TRUE(CommitAll({&a2, &c2}, error));
  EXPECT_EQ(ReadFile(dir / "a.csv"), "new a");
  EXPECT_EQ(ReadFile(dir / "c.csv"), "new c");
  // Success has to clear up as well, including whatever was kept for putting old files back.
  EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

TEST(AtomicFile, NamesUpToTheFileSystemsLimitCanBeReplaced) {
  TScratchDir dir;
  // 255 bytes is the longest name common Linux file systems take, so at that length a temporary
  // named by adding to the target's name could not be created.
  for (const std::size_t length : {230u, 250u, 255u}) {
    const fs::path target = dir / std::string(length, 'n');
    std::ofstream(target) << "old";
    TAtomicFile file(target.string());
    ASSERT_TRUE(file.Open()) << length << ": " << file.Error();
    file.Stream() << "new";
    ASSERT_TRUE(file.Commit()) << length << ": " << file.Error();
    EXPECT_EQ(ReadFile(target), "new");
  }
  EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
  // A name whose .meta.json would be too long is refused before the run.
  const auto r = RunSim({"--seed", "1", "--steps", "5", "--summary", (dir / std::string(250, 's')).string()});
  // 250 characters and the 10 of .meta.json make 260, over the limit of 255, although the
  // summary's own name would fit.
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("File name too long"), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(dir / std::string(250, 's')));
}

// --- video ------------------------------------------------------------------

TEST(Video, IsMadeFromTheRunnersOwnFramesOrTheFramesAreKept) {
  TScratchDir dir;
  // The same seed, steps and interval as the video run below, so these frames are the ones it
  // should produce.
  ASSERT_EQ(RunSim({"--seed", "4", "--steps", "20", "--every", "5", "--frames", (dir / "frames").string()}).ExitCode,
            0);
  // Without ffmpeg on the PATH: one line, the frames kept, no video.
  fs::create_directory(dir / "nothing");
  // env sets the PATH for this child alone, to an empty directory. The runner itself is started by
  // the path built into the test, but can find no ffmpeg.
  const int status = WaitSim(StartCommand({"/usr/bin/env", "PATH=" + (dir / "nothing").string(), TORVELLA_SIM_BINARY,
                                           "--seed", "4", "--steps", "20", "--every", "5", "--video",
                                           (dir / "a.mp4").string()},
                                          dir / "out", dir / "err"));
  EXPECT_EQ(status, 1);
  EXPECT_NE(ReadFile(dir / "err").find("ffmpeg is not installed, so no video was made; the 5 frames are kept in"),
            std::string::npos)
      << ReadFile(dir / "err");
  EXPECT_FALSE(fs::exists(dir / "a.mp4"));
  // Five frames are numbered 0 to 4, whatever steps they show; the first and the last are compared
  // byte for byte.
  for (const char* f : {"frame-000000.png", "frame-000004.png"})
    EXPECT_EQ(ReadFile(dir / "a.mp4.frames" / f), ReadFile(dir / "frames" / f)) << f;
  // Its frames are not run on into another video of that name.
  const auto again = RunSim({"--seed", "4", "--steps", "20", "--video", (dir / "a.mp4").string()});
  // The frames kept by the failed run are still in a.mp4.frames, and mixing them with another
  // run's would make a wrong video.
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_NE(again.Err.find("already holds frames"), std::string::npos) << again.Err;

  // The checks above need no ffmpeg and have run by now; the rest is skipped without it.
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  for (const char* name : {"b.mp4", "b.webm", "b.gif"}) {
    const auto r = RunSim({"--seed", "4", "--steps", "20", "--every", "5", "--video", (dir / name).string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Err.find("was made from 5 frames"), std::string::npos) << r.Err;
    // Just rules out an empty or stub file. The lines below look at the format of the MP4 and the
    // GIF; the WebM gets no further check.
    EXPECT_GT(fs::file_size(dir / name), 100u) << name;
  }
  // An MP4 starts with a box whose first four bytes are its size and the next four its type, ftyp.
  EXPECT_EQ(ReadFile(dir / "b.mp4").substr(4, 4), "ftyp");
  EXPECT_EQ(ReadFile(dir / "b.gif").substr(0, 3), "GIF");
}

TEST(Video, OtherNamesAndFramesTogetherAreRefused) {
  // An ending that is not accepted, standard output, and a video together with --frames; each is
  // refused as a usage error, status 2, not as a failed run.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--video", "v.avi"}, {"--video", "-"}, {"--video", "v.mp4", "--frames", "f"}}) {
    const auto r = RunSim(Join({"--seed", "1", "--steps", "1"}, args));
    EXPECT_EQ(r.ExitCode, 2) << args[1];
    EXPECT_NE(r.Err.find("--video"), std::string::npos) << r.Err;
  }
}

}  // namespace
}  // namespace torvella::sim
