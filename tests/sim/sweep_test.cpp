// The sweep as a user runs it: the torvella-sim binary with its options,
// the files it leaves and its exit status.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "lab/results.h"
#include "sim_process.h"

namespace torvella::sim {
using namespace lab;
namespace {

using namespace testing;

// The first list is taken by value, so shared lists such as kSmallSweep stay as they are. What the
// second list holds comes later on the command line, which lets a case override a value set
// before.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// 12 small runs: two axes and two repetitions.
const std::vector<std::string> kSmallSweep = {"--seed",  "99",      "--steps", "150",          "--agents",
                                              "60",      "--sweep", "threshold=0:90:45", "--sweep",
                                              "selection=roulette,hill", "--runs", "2"};

// The same 12 runs are made with one job, with two, and as three shards merged afterwards, and
// each way must give the same rows in run order. Wall seconds are left out, since they measure the
// machine and not the run.
TEST(Sweep, GivesTheSameRowsWhateverTheJobsAndShards) {
  TScratchDir dir;
  const auto one = RunSim(Join(kSmallSweep, {"--jobs", "1", "--results", (dir / "one.csv").string()}));
  const auto two = RunSim(Join(kSmallSweep, {"--jobs", "2", "--results", (dir / "two.csv").string()}));
  ASSERT_EQ(one.ExitCode, 0) << one.Err;
  ASSERT_EQ(two.ExitCode, 0) << two.Err;
  std::vector<std::string> merge = {"merge", "--out", (dir / "merged.csv").string()};
  // The shards are run and merged out of order, 2, 0, 1, so the merged file can match only if
  // merge orders the rows by run and does not just join the files.
  for (const char* shard : {"2/3", "0/3", "1/3"}) {
    const auto file = (dir / ("shard-" + std::string(1, shard[0]) + ".csv")).string();
    const auto r = RunSim(Join(kSmallSweep, {"--jobs", "2", "--shard", shard, "--results", file}));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    merge.push_back(file);
  }
  const auto merged = RunSim(merge);
  ASSERT_EQ(merged.ExitCode, 0) << merged.Err;

  const std::string expected = WithoutWallSeconds(ReadFile(dir / "one.csv"));
  EXPECT_EQ(WithoutWallSeconds(ReadFile(dir / "two.csv")), expected);
  EXPECT_EQ(WithoutWallSeconds(ReadFile(dir / "merged.csv")), expected);

  const auto lines = Lines(ReadFile(dir / "one.csv"));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], ResultsHeader());
  // Row k sits at line k + 1, after the header. Its first two fields are the run index and the run
  // count of the whole sweep, and its seed is 99 + k, so run 11 has 110.
  for (std::size_t k = 0; k < 12; ++k) {
    const auto f = Fields(lines[k + 1]);
    ASSERT_EQ(f.size(), ResultColumns().size());
    EXPECT_EQ(f[0], std::to_string(k));
    EXPECT_EQ(f[1], "12");
    EXPECT_EQ(f[kSeedColumn], std::to_string(99 + k));
  }
  // The shard files hold only their own runs.
  const auto shard = Lines(ReadFile(dir / "shard-1.csv"));
  // Shard 1 of 3 owns runs 1, 4, 7 and 10: four rows and the header. Row i holds run 3 * i - 2, so
  // i = 4 gives 10.
  ASSERT_EQ(shard.size(), 5u);
  for (std::size_t i = 1; i < shard.size(); ++i) EXPECT_EQ(Fields(shard[i])[0], std::to_string(3 * i - 2));
}

// Each run is the single run with its parameters and seed S + k: its series
// equals that run's --csv, and its row measures that series.
TEST(Sweep, RunKIsTheSingleRunWithSeedSPlusK) {
  TScratchDir dir;
  // Two wiggles, two centres and two repetitions make 8 runs. The seed starts two below 2^32, so
  // run 2 wraps to seed 0 and run 7 has seed 5, as the cases below expect.
  const std::vector<std::string> sweep = {"--seed",    "4294967294", "--steps",   "120",       "--agents",
                                          "40",        "--width",    "160",       "--height",  "120",
                                          "--sweep",   "wiggle=0,30", "--sweep",  "centres=one,ten",
                                          "--runs",    "2",          "--results", (dir / "r.csv").string(),
                                          "--series-dir", (dir / "series").string()};
  const auto r = RunSim(sweep);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const auto rows = Lines(ReadFile(dir / "r.csv"));
  ASSERT_EQ(rows.size(), 9u);

  struct TCase {
    int Run;
    std::string Seed, Wiggle, Centres;
  };
  for (const TCase& c : {TCase{0, "4294967294", "0", "one"}, TCase{1, "4294967295", "0", "ten"},
                         TCase{2, "0", "30", "one"}, TCase{7, "5", "30", "ten"}}) {
    SCOPED_TRACE("run " + std::to_string(c.Run));
    // The single run spells out what the sweep derives for this index. Steps, agents, width and
    // height must stay equal to the sweep's, or the two series would differ for reasons this test
    // is not about.
    const auto single = RunSim({"--seed", c.Seed, "--steps", "120", "--agents", "40", "--width", "160", "--height",
                                "120", "--wiggle", c.Wiggle, "--centres", c.Centres, "--csv",
                                (dir / "single.csv").string()});
    ASSERT_EQ(single.ExitCode, 0) << single.Err;
    // File names carry the run index in six digits; five fixed zeros and one digit are enough for
    // runs 0 to 7.
    const std::string series = ReadFile(dir / "series" / ("run-00000" + std::to_string(c.Run) + ".csv"));
    EXPECT_EQ(series, ReadFile(dir / "single.csv"));

    const auto f = Fields(rows[static_cast<std::size_t>(c.Run) + 1]);
    EXPECT_EQ(f[3], c.Wiggle);
    EXPECT_EQ(f[7], c.Centres);
    EXPECT_EQ(f[kSeedColumn], c.Seed);
    // The row's final count, mean and maximum are worked out again from field 1 of the series, the
    // marked count. The loop starts at 1 to pass over the header. The counts are whole numbers, so
    // the sum is exact and only the division rounds.
    long long sum = 0, max = 0, last = 0;
    const auto points = Lines(series);
    for (std::size_t i = 1; i < points.size(); ++i) {
      last = std::stoll(Fields(points[i])[1]);
      sum += last;
      max = std::max(max, last);
    }
    ASSERT_EQ(points.size(), 121u);
    EXPECT_EQ(f[17], std::to_string(last));
    // The mean is read back from decimal text, hence the tolerance, while the two whole counts are
    // compared as text.
    EXPECT_NEAR(std::stod(f[18]), static_cast<double>(sum) / 120.0, 1e-6);
    EXPECT_EQ(f[19], std::to_string(max));
    EXPECT_NE(single.Err.find("final marked count " + f[17]), std::string::npos) << single.Err;
  }
}

TEST(Sweep, WithoutResultsFileWritesTheRowsToStandardOutput) {
  const auto r = RunSim({"--seed", "5", "--steps", "20", "--runs", "3"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const auto lines = Lines(r.Out);
  // With no axis the three repetitions alone make the sweep: a header and runs 0 to 2. The last
  // row therefore starts with index 2 and run count 3.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], ResultsHeader());
  EXPECT_EQ(lines[3].substr(0, 4), "2,3,");
}

TEST(Frames, AreNumberedFromZeroEveryKStepsForAVideo) {
  TScratchDir dir;
  // Twelve steps with a frame every 5 give pictures at steps 0, 5 and 10. They are numbered 0, 1,
  // 2 by frame and not by step, so the file names have no gaps.
  const auto r = RunSim({"--seed", "3", "--steps", "12", "--width", "80", "--height", "60", "--frames",
                         (dir / "frames").string(), "--every", "5"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const auto entries = dir.Entries();
  const std::set<std::string> got(entries.begin(), entries.end());
  EXPECT_EQ(got, (std::set<std::string>{"frames", "frames/frame-000000.png", "frames/frame-000001.png",
                                        "frames/frame-000002.png"}));
  // A PNG file has the letters PNG as its second to fourth bytes, so a file with the right name
  // but other content fails.
  for (const char* f : {"frame-000000.png", "frame-000002.png"})
    EXPECT_EQ(ReadFile(dir / "frames" / f).substr(1, 3), "PNG");
  // Frame 0 is the world as set up, before any agent has moved, so it
  // differs from the one five steps later.
  EXPECT_NE(ReadFile(dir / "frames" / "frame-000000.png"), ReadFile(dir / "frames" / "frame-000001.png"));
}

// --- interruption and --resume ----------------------------------------------

// 40 runs long enough that a signal finds the sweep under way.
const std::vector<std::string> kLongSweep = {"--seed",  "1234", "--steps", "6000",   "--agents",
                                             "300",     "--sweep", "threshold=0:180:20", "--runs",
                                             "4",       "--jobs", "2"};

// The three values are the signal, how many times it is sent and the exit status expected. The
// leading :: is needed because in this namespace plain testing means the helpers of sim_process.h.
class Interrupted : public ::testing::TestWithParam<std::tuple<int, int, int>> {
 protected:
  // The same sweep without interruption, made once for all cases.
  static void SetUpTestSuite() {
    // Held through a pointer and not as a static object, so that the directory is made when the
    // suite starts and removed when it ends, not at program start and exit.
    reference_ = new TScratchDir;
    const auto r = RunSim(Join(kLongSweep, {"--results", (*reference_ / "r.csv").string()}));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  }
  static void TearDownTestSuite() {
    delete reference_;
    reference_ = nullptr;
  }
  static TScratchDir* reference_;
};
TScratchDir* Interrupted::reference_ = nullptr;

// The file a resume is writing: a temporary beside the results file.
fs::path Writing(const TScratchDir& dir) {
  // Looks only at the directory's own entries and not below them, since the temporary lies right
  // beside the results file. An empty path means that there is none.
  for (const auto& e : fs::directory_iterator(dir.Path()))
    if (e.path().filename().string().rfind(".r.csv.tmp-", 0) == 0) return e.path();
  return {};
}

// One case takes a sweep through its whole life in one directory: stopped, resumed and stopped
// again, resumed to the end, and resumed once more with nothing left to do. Each stage starts from
// the files the one before left, so their order cannot be changed.
TEST_P(Interrupted, KeepsCompleteRowsBesideTheOldFileAndResumeCompletesTheSameFile) {
  const auto [signal, count, expectedStatus] = GetParam();
  ASSERT_NE(reference_, nullptr);
  TScratchDir dir;
  const auto results = dir / "r.csv";
  const auto partial = dir / "r.csv.partial";
  // The file a user had stays as it was until the sweep is complete.
  std::ofstream(results) << "old results\n";
  const auto args = Join(kLongSweep, {"--results", results.string(), "--series-dir", (dir / "series").string()});
  const pid_t pid = StartSim(args, dir / "out", dir / "err");
  // Must end the test here: a failed start gives -1, and kill(-1, signal) further down would
  // signal every process the user is allowed to signal.
  ASSERT_GT(pid, 0);
  // Wait for the first rows, then stop it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Three lines are the header and two finished rows, so there is something to keep. On a time-out
  // the loop ends all the same and the checks below decide.
  while (Lines(ReadFile(partial)).size() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // With a count of 2 the second signal follows at once, when the sweep may already be winding up;
  // the rows kept must be as whole as after one signal.
  for (int i = 0; i < count; ++i) kill(pid, signal);
  // The status is 128 plus the signal's number: 130 for SIGINT, 143 for SIGTERM. WaitSim gives the
  // same for a process that the signal killed outright, so it is the message checked next that
  // shows the sweep ended in its own way.
  EXPECT_EQ(WaitSim(pid), expectedStatus) << ReadFile(dir / "err");
  EXPECT_NE(ReadFile(dir / "err").find("--resume runs the rest"), std::string::npos) << ReadFile(dir / "err");
  EXPECT_EQ(ReadFile(results), "old results\n");

  const std::string cut = ReadFile(partial);
  ASSERT_FALSE(cut.empty());
  // A line break at the end means that the stop did not cut a row in two. The emptiness check has
  // to come first, because back() on an empty string is undefined.
  EXPECT_EQ(cut.back(), '\n');
  const auto lines = Lines(cut);
  // The header and all 40 runs would make 41 lines, so fewer shows that the signal came in time.
  ASSERT_LT(lines.size(), 41u) << "the sweep ended before the signal; the test shows nothing";
  std::set<std::string> seriesExpected;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto f = Fields(lines[i]);
    ASSERT_EQ(f.size(), ResultColumns().size()) << lines[i];
    // Pads the index to six digits, as the file names have it: run 7 becomes
    // series/run-000007.csv. The subtraction needs an index of at most six digits, which 40 runs
    // keep to.
    seriesExpected.insert("series/run-" + std::string(6 - f[0].size(), '0') + f[0] + ".csv");
  }
  // Every complete run has its whole series; an abandoned one leaves none.
  std::set<std::string> seriesFound;
  for (const auto& e : dir.Entries())
    if (e.rfind("series/", 0) == 0) seriesFound.insert(e);
  EXPECT_EQ(seriesFound, seriesExpected);

  // A resume can be stopped too; it keeps what it had and what it added,
  // in the partial file as each run completes.
  const pid_t again = StartSim(Join(args, {"--resume"}), dir / "out", dir / "err");
  ASSERT_GT(again, 0);
  // Asks for two rows more than the first attempt kept, which shows that the resume adds to the
  // partial file while it runs. The deadline is the one set before the first wait, so both waits
  // share the 60 seconds.
  while (Lines(ReadFile(partial)).size() < lines.size() + 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int i = 0; i < count; ++i) kill(again, signal);
  EXPECT_EQ(WaitSim(again), expectedStatus) << ReadFile(dir / "err");
  EXPECT_EQ(ReadFile(results), "old results\n");
  // A stopped resume must also clear away its own temporary; what it completed is in the partial
  // file.
  EXPECT_EQ(Writing(dir), fs::path());
  const std::string cutAgain = ReadFile(partial);
  EXPECT_GT(Lines(cutAgain).size(), lines.size());
  EXPECT_LT(Lines(cutAgain).size(), 41u);
  // The earlier rows must survive the second stop byte for byte, with their wall seconds, which a
  // repeated run would hardly reproduce.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_NE(cutAgain.find(lines[i] + "\n"), std::string::npos);

  // This attempt takes up the partial file of the second and is left to finish; only now may the
  // old results be replaced.
  const auto resumed = RunSim(Join(args, {"--resume"}));
  ASSERT_EQ(resumed.ExitCode, 0) << resumed.Err;
  const std::string whole = ReadFile(results);
  // The reference sweep ran without a series directory, so this also shows that writing the series
  // does not change a row.
  EXPECT_EQ(WithoutWallSeconds(whole), WithoutWallSeconds(ReadFile(*reference_ / "r.csv")));
  // The rows finished before the stop are kept as they were, wall seconds
  // and all.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_NE(whole.find(lines[i] + "\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_EQ(Writing(dir), fs::path());

  // Resuming a complete file runs nothing and changes nothing.
  const auto complete = RunSim(Join(args, {"--resume"}));
  ASSERT_EQ(complete.ExitCode, 0) << complete.Err;
  EXPECT_NE(complete.Err.find("nothing to run; all 40 runs are in"), std::string::npos) << complete.Err;
  // Compared with the wall seconds in place, since a run made again would almost surely have
  // changed them.
  EXPECT_EQ(ReadFile(results), whole);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(std::make_tuple(SIGINT, 1, 130), std::make_tuple(SIGTERM, 1, 143),
                                           std::make_tuple(SIGINT, 2, 130)),
                         [](const auto& info) {
                           // Test names must be unique and SIGINT appears twice, so the count is
                           // part of the name: SigintTimes1 and SigintTimes2.
                           return std::string(std::get<0>(info.param) == SIGINT ? "Sigint" : "Sigterm") + "Times" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST(Resume, WithoutAnEarlierFileRunsEverything) {
  TScratchDir dir;
  // There is neither a results file nor a partial one here, and --resume must then act as if it
  // had not been given.
  const auto a = RunSim({"--seed", "8", "--steps", "30", "--runs", "3", "--resume", "--results",
                         (dir / "a.csv").string()});
  const auto b = RunSim({"--seed", "8", "--steps", "30", "--runs", "3", "--results", (dir / "b.csv").string()});
  ASSERT_EQ(a.ExitCode, 0) << a.Err;
  ASSERT_EQ(b.ExitCode, 0) << b.Err;
  EXPECT_EQ(WithoutWallSeconds(ReadFile(dir / "a.csv")), WithoutWallSeconds(ReadFile(dir / "b.csv")));
}

TEST(Resume, RefusesAFileOfAnotherSweepAndLeavesItAlone) {
  TScratchDir dir;
  const auto file = (dir / "r.csv").string();
  // The options common to all attempts. The cases add theirs after these, so --steps 31 follows
  // --steps 30 and is the value that counts.
  const std::vector<std::string> base = {"--steps", "30", "--runs", "3", "--results", file};
  ASSERT_EQ(RunSim(Join(base, {"--seed", "8"})).ExitCode, 0);
  const std::string before = ReadFile(file);
  const std::string meta = ReadFile(file + ".meta.json");
  struct TCase {
    std::vector<std::string> Args;
    std::string Reason;
  };
  // Each case changes one thing about the sweep that made the file: its seed, a fixed parameter,
  // the steps, the run count or the shard. Two wiggles times 3 repetitions are 6 runs, so the
  // count no longer fits; shard 1/2 owns only odd runs, while the file also has runs 0 and 2.
  for (const auto& c : {TCase{{"--seed", "9"}, "rows of another sweep"},
                        TCase{{"--seed", "8", "--threshold", "40"}, "rows of another sweep"},
                        TCase{{"--seed", "8", "--steps", "31"}, "rows of another sweep"},
                        TCase{{"--seed", "8", "--sweep", "wiggle=0,5"}, "a sweep of 3 runs, not 6"},
                        TCase{{"--seed", "8", "--shard", "1/2"}, "not in shard 1/2"}}) {
    const auto r = RunSim(Join(Join(base, c.Args), {"--resume"}));
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << r.Err;
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(ReadFile(file + ".meta.json"), meta);
    std::vector<std::string> entries = dir.Entries();
    // Sorted because the order of a directory listing is not fixed. Only the results file and its
    // .meta.json may be there: a refusal leaves no partial file or temporary behind.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"r.csv", "r.csv.meta.json"}));
  }
}

// A row that carries this sweep's id but says its run had another value of
// one of the run's parameters, its grid, run rules or seed is not this
// sweep's row: the resume is refused and the file left as it was.
TEST(Resume, RefusesARowWhoseRunHadOtherValues) {
  TScratchDir dir;
  const auto file = (dir / "r.csv").string();
  const std::vector<std::string> args = {"--seed", "8", "--steps", "30", "--runs", "3", "--results", file};
  ASSERT_EQ(RunSim(args).ExitCode, 0);
  const auto lines = Lines(ReadFile(file));
  const auto column = [](const std::string& name) {
    const auto& columns = ResultColumns();
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (columns[i].Name == name) return i;
    ADD_FAILURE() << name;
    // ASSERT macros return without a value and cannot be used here, so an unknown name records a
    // failure and gives column 0. The type is spelled out because both returns of the lambda must
    // have the same one.
    return std::size_t{0};
  };
  struct TCase {
    std::string Column;
    std::string Value;
  };
  for (const auto& c : {TCase{"threshold", "41"}, TCase{"selection", "hill"}, TCase{"agents", "99"},
                        TCase{"centres", "one"}, TCase{"cols", "7"}, TCase{"average_from", "3"},
                        TCase{"stop_when_frozen", "5"}, TCase{"seed", "12"}}) {
    auto fields = Fields(lines.at(2));
    // The new value must differ from the one the row has, or the edit would change nothing and
    // there would be nothing to refuse.
    ASSERT_NE(fields.at(column(c.Column)), c.Value) << c.Column;
    fields[column(c.Column)] = c.Value;
    std::string row;
    // The comma goes before each field but the first. Testing for an empty row works because the
    // first field, the run index, is not empty.
    for (const auto& f : fields) row += (row.empty() ? "" : ",") + f;
    const std::string edited = lines[0] + "\n" + lines[1] + "\n" + row + "\n" + lines[3] + "\n";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << edited;
    const auto r = RunSim(Join(args, {"--resume"}));
    EXPECT_EQ(r.ExitCode, 2) << c.Column << ": " << r.Err;
    EXPECT_NE(r.Err.find("has a row for run 1 with other parameters or seed than this sweep"), std::string::npos)
        << c.Column << ": " << r.Err;
    EXPECT_EQ(ReadFile(file), edited) << c.Column;
  }
}
// A resume leaves everything an unbroken sweep leaves: the series and end
// states of the runs done before are taken from the folders only when they
// are there and are this sweep's; the runs that lack them run again.
struct TResumeFolderCase {
  std::string Name;
  std::vector<std::string> FirstAttempt;  // beyond kResumed's sweep
  std::function<void(const fs::path& dir)> Damage;
  std::vector<long long> RunAgain;  // of the runs 0 to 2 done before
};

void PrintTo(const TResumeFolderCase& c, std::ostream* out) { *out << c.Name; }

class ResumeWithFolders : public ::testing::TestWithParam<TResumeFolderCase> {};

const std::vector<std::string> kResumed = {"--seed", "17", "--steps", "40", "--agents", "50", "--sweep",
                                           "threshold=0:100:20"};
// The range 0:5:2 keeps runs 0, 2 and 4 of the six. The bare words series and keep are turned into
// paths inside a scratch directory when the command is built.
const std::vector<std::string> kFolders = {"--record-every", "5",    "--series-dir", "series",
                                           "--keep-runs",    "0:5:2", "--keep-dir",   "keep"};

TEST_P(ResumeWithFolders, LeavesWhatAnUnbrokenSweepLeaves) {
  TScratchDir ref, dir;
  // Compares whole arguments, so --series-dir and --keep-dir stay as they are. Both directories
  // get the same command, each with its own paths.
  const auto in = [](const TScratchDir& d, std::vector<std::string> args) {
    for (auto& a : args)
      if (a == "series" || a == "keep") a = (d / a).string();
    return Join(Join(kResumed, args), {"--results", (d / "r.csv").string()});
  };
  ASSERT_EQ(RunSim(in(ref, kFolders)).ExitCode, 0);
  // The first attempt runs to its end and is then cut back to the header and runs 0 to 2, which
  // needs no signal and no timing. What it wrote for runs 3 to 5 stays in its folders.
  ASSERT_EQ(RunSim(in(dir, GetParam().FirstAttempt)).ExitCode, 0);
  // As a sweep stopped after its first three runs leaves it.
  const auto rows = Lines(ReadFile(dir / "r.csv"));
  fs::remove(dir / "r.csv");
  fs::remove(dir / "r.csv.meta.json");
  std::ofstream(dir / "r.csv.partial") << rows[0] + "\n" + rows[1] + "\n" + rows[2] + "\n" + rows[3] + "\n";
  GetParam().Damage(dir.Path());

  const auto r = RunSim(Join(in(dir, kFolders), {"--resume"}));
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const auto again = GetParam().RunAgain.size();
  // Three of the six runs have no row, and each run to be made again moves from the second number
  // to the first: with one such run the message says 4 runs (2 done before).
  EXPECT_NE(r.Err.find(std::to_string(6 - 3 + again) + " runs (" + std::to_string(3 - again) + " done before)"),
            std::string::npos)
      << r.Err;
  const auto resumed = Lines(ReadFile(dir / "r.csv"));
  EXPECT_EQ(WithoutWallSeconds(ReadFile(dir / "r.csv")), WithoutWallSeconds(ReadFile(ref / "r.csv")));
  // A run not run again keeps its row as it was, wall seconds and all.
  for (long long k = 0; k < 3; ++k) {
    const auto& list = GetParam().RunAgain;
    if (std::find(list.begin(), list.end(), k) == list.end()) {
      EXPECT_EQ(resumed.at(static_cast<std::size_t>(k) + 1), rows[static_cast<std::size_t>(k) + 1]) << k;
    }
  }
  std::vector<std::string> expected, found;
  for (const auto& e : ref.Entries())
    if (e.rfind("series/", 0) == 0 || e.rfind("keep/", 0) == 0) expected.push_back(e);
  for (const auto& e : dir.Entries())
    if (e.rfind("series/", 0) == 0 || e.rfind("keep/", 0) == 0) found.push_back(e);
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  // The names are compared before the contents, so a file left over or missing shows up by its
  // name. Directories are in the lists too but have no bytes to compare, hence the test for
  // regular files below.
  EXPECT_EQ(found, expected);
  for (const auto& e : expected)
    if (fs::is_regular_file(ref / e)) {
      EXPECT_EQ(ReadFile(dir / e), ReadFile(ref / e)) << e;
    }
}

// A missing or shortened file costs only its own run; run 2 serves for the picture because it is
// among the kept runs 0, 2 and 4. Series recorded every 7 steps do not fit the 5 now asked for,
// and an attempt without folders left nothing to take, so in both cases all three earlier runs are
// made again.
INSTANTIATE_TEST_SUITE_P(
    Folders, ResumeWithFolders,
    ::testing::Values(
        TResumeFolderCase{"AllThere", kFolders, [](const fs::path&) {}, {}},
        TResumeFolderCase{"ASeriesRemoved", kFolders,
                          [](const fs::path& d) { fs::remove(d / "series" / "run-000001.csv"); }, {1}},
        TResumeFolderCase{"AKeptPictureRemoved", kFolders,
                          [](const fs::path& d) { fs::remove(d / "keep" / "run-000002.png"); }, {2}},
        TResumeFolderCase{"ASeriesCutShort", kFolders,
                          [](const fs::path& d) {
                            const auto lines = Lines(ReadFile(d / "series" / "run-000000.csv"));
                            std::ofstream out(d / "series" / "run-000000.csv");
                            // Writes the series back without its last line. The form i + 1 < size
                            // holds for an empty list too, where size - 1 would wrap around.
                            for (std::size_t i = 0; i + 1 < lines.size(); ++i) out << lines[i] << "\n";
                          },
                          {0}},
        TResumeFolderCase{"FirstAttemptRecordedOtherSteps",
                          {"--record-every", "7", "--series-dir", "series", "--keep-runs", "0:5:2", "--keep-dir",
                           "keep"},
                          [](const fs::path&) {}, {0, 1, 2}},
        TResumeFolderCase{"FirstAttemptWithoutFolders", {}, [](const fs::path&) {}, {0, 1, 2}}),
    [](const auto& info) { return info.param.Name; });

// A sweep stopped just after its last row (or whose commit failed) leaves
// every row in the partial file; the resume has nothing to run but must
// still make the results file of them.
TEST(Resume, FromAPartialFileThatHoldsEveryRowWritesTheResultsFile) {
  TScratchDir dir;
  const auto file = (dir / "r.csv").string();
  const std::vector<std::string> args = {"--seed", "5", "--steps", "20", "--runs", "3", "--results", file};
  ASSERT_EQ(RunSim(args).ExitCode, 0);
  const std::string whole = ReadFile(file);
  // The rename and the removal make the state described above: each row is in the partial file,
  // and neither the results file nor its .meta.json exists.
  fs::rename(file, file + ".partial");
  fs::remove(file + ".meta.json");
  const auto r = RunSim(Join(args, {"--resume"}));
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  // Equal to the last byte, wall seconds included, which shows that the rows were taken over and
  // not made again.
  EXPECT_EQ(ReadFile(file), whole);
  EXPECT_TRUE(fs::exists(file + ".meta.json"));
  EXPECT_FALSE(fs::exists(file + ".partial"));
}

// What is not a results file is refused at its first line that does not
// fit, however long the input: an endless one without line breaks, and a
// results file of 16 GB of zeros (sparse, so that it costs no disk). The
// memory limit stands for a reader that would read it all.
TEST(ResultsFiles, AnEndlessInputIsRefusedAtOnce) {
  TScratchDir dir;
  {
    // Creates the file empty and closes it at the end of the statement; resize_file needs a file
    // that exists.
    std::ofstream(dir / "r.csv");
  }
  // The wide type matters: 16 * 2^30 is 17179869184, which does not fit a 32-bit int. The part
  // added reads as zeros and so has no line break.
  fs::resize_file(dir / "r.csv", std::uintmax_t{16} << 30);
  // Two commands read through merge and one through a resume, so both ways in are held to the
  // limit of 4096 bytes for a line.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"merge", "--out", (dir / "m.csv").string(), "/dev/zero"},
           {"merge", "--out", (dir / "m.csv").string(), (dir / "r.csv").string()},
           {"--seed", "1", "--runs", "2", "--results", (dir / "r.csv").string(), "--resume"}}) {
    const auto r = RunSim(args, "-v 1000000");
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_NE(r.Err.find("is not a results file: line 1 is longer than 4096 bytes"), std::string::npos) << r.Err;
    // The input r.csv was there before; no merged file, partial file or temporary may have joined
    // it.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"r.csv"});
  }
}

// --- bad input ----------------------------------------------------------------

struct TBadCase {
  std::string Name;
  std::vector<std::string> Args;  // {DIR} stands for the scratch directory
  std::string Reason;             // part of the one line on standard error
};

void PrintTo(const TBadCase& c, std::ostream* out) { *out << c.Name; }

class BadInput : public ::testing::TestWithParam<TBadCase> {};

TEST_P(BadInput, OneLineExitTwoNothingWritten) {
  TScratchDir dir;
  // A readable file with another header, for the cases that point merge or --resume at something
  // that is not a results file.
  std::ofstream(dir / "not-results.csv") << "step,marked\n0,0\n";
  const auto before = dir.Entries();
  // InDir replaces only the first {DIR} in a string, so an argument or a reason may hold it once.
  const auto args = InDir(GetParam().Args, dir.Path());
  const std::string reason = InDir(GetParam().Reason, dir.Path());
  const auto r = RunSim(args);
  EXPECT_EQ(r.ExitCode, 2);
  // One line in all, even when the refused value has control characters in it, which one case
  // expects to see escaped.
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  EXPECT_NE(r.Err.find(reason), std::string::npos) << r.Err;
  EXPECT_EQ(r.Out, "");
  // RunSim keeps the two streams in a directory of their own, so anything new here was written by
  // the refused command.
  EXPECT_EQ(dir.Entries(), before);
}

// Gives a refused sweep output paths that could be written, so that a command creating files
// before it has checked its options is noticed.
const std::vector<std::string> kOut = {"--results", "{DIR}/r.csv", "--series-dir", "{DIR}/series"};

// Some refusals rest on arithmetic: cell-size=4:12:4 reaches 12, a width of 3 is less than half a
// cell of 10, and 100000 agent values times 5000 repetitions make 500000000 runs. Others compare
// options: {DIR}/s and {DIR}/s/. are one directory in two spellings, and run 0 is not in shard
// 1/2, which owns the odd runs. Each Name becomes part of a test name, so it must be unique and
// hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, BadInput,
    ::testing::Values(
        TBadCase{"UnknownName", Join({"--seed", "1", "--sweep", "speed=1,2"}, kOut), "unknown name 'speed'"},
        TBadCase{"EmptyList", Join({"--seed", "1", "--sweep", "wiggle="}, kOut), "empty list"},
        TBadCase{"ZeroStep", Join({"--seed", "1", "--sweep", "wiggle=0:90:0"}, kOut), "step must be positive"},
        TBadCase{"NegativeStep", Join({"--seed", "1", "--sweep", "wiggle=0:90:-10"}, kOut), "step must be positive"},
        TBadCase{"RangeWithoutValues", Join({"--seed", "1", "--sweep", "threshold=90:0:10"}, kOut), "yields no value"},
        TBadCase{"ThresholdOutOfRange", Join({"--seed", "1", "--sweep", "threshold=0,181"}, kOut), "181 is out of range"},
        TBadCase{"CellSizeOutOfRange", Join({"--seed", "1", "--sweep", "cell-size=4:12:4"}, kOut), "reaches 12"},
        TBadCase{"AgentsOutOfRange", Join({"--seed", "1", "--sweep", "agents=10,10000001"}, kOut), "out of range"},
        TBadCase{"SelectionWord", Join({"--seed", "1", "--sweep", "selection=greedy"}, kOut), "roulette or hill"},
        TBadCase{"CellSizeWithoutAWholeCell",
                 Join({"--seed", "1", "--width", "3", "--sweep", "cell-size=1,10"}, kOut), "no whole cell"},
        TBadCase{"ShardIndexTooHigh", Join({"--seed", "1", "--shard", "3/3"}, kOut), "--shard"},
        TBadCase{"ShardIndexNegative", Join({"--seed", "1", "--shard", "-1/3"}, kOut), "--shard"},
        TBadCase{"ShardCountZero", Join({"--seed", "1", "--shard", "0/0"}, kOut), "--shard"},
        TBadCase{"ShardNotAFraction", Join({"--seed", "1", "--shard", "2"}, kOut), "--shard"},
        TBadCase{"NoSeed", Join({"--sweep", "wiggle=0,10"}, kOut), "needs --seed"},
        TBadCase{"ZeroRuns", Join({"--seed", "1", "--runs", "0"}, kOut), "--runs"},
        TBadCase{"ZeroJobs", Join({"--seed", "1", "--runs", "2", "--jobs", "0"}, kOut), "--jobs"},
        TBadCase{"SweptTwice", Join({"--seed", "1", "--sweep", "wiggle=1", "--sweep", "wiggle=2"}, kOut), "twice"},
        TBadCase{"TooManyRuns", Join({"--seed", "1", "--sweep", "agents=1:100000:1", "--runs", "5000"}, kOut),
                 "more than 100000000 runs (--runs times the number of values of every --sweep)"},
        TBadCase{"TooManyValuesInOneList",
                 Join({"--seed", "1", "--sweep", "agents=-100000000:0:1,-100000000:0:1"}, kOut),
                 "more than 100000000 values"},
        TBadCase{"TwoSignsInAList", Join({"--seed", "1", "--sweep", "agents=+-5"}, kOut), "'+-5' is not a whole number"},
        TBadCase{"TwoSigns", Join({"--seed", "1", "--runs", "2", "--agents", "+-5"}, kOut), "--agents: '+-5'"},
        TBadCase{"ResultsInTheSeriesDir",
                 {"--seed", "1", "--runs", "2", "--results", "{DIR}/s/run-1.csv", "--series-dir", "{DIR}/s"},
                 "--results '{DIR}/s/run-1.csv' is one of the files --series-dir"},
        TBadCase{"ResultsOnTheSeriesDir",
                 {"--seed", "1", "--runs", "2", "--results", "{DIR}/s", "--series-dir", "{DIR}/s/."},
                 "--results and --series-dir both write"},
        TBadCase{"ControlCharactersShownEscaped", Join({"--seed", "1\x1b]0;x\x07"}, kOut), "'1\\x1b]0;x\\x07'"},
        TBadCase{"ResumeOnADirectory", {"--seed", "1", "--runs", "2", "--resume", "--results", "{DIR}"},
                 "Is a directory"},
        TBadCase{"MergeOnADirectory", {"merge", "{DIR}"}, "cannot read '{DIR}': Is a directory"},
        TBadCase{"SingleRunOutputInASweep", Join({"--seed", "1", "--runs", "2", "--csv", "{DIR}/c.csv"}, kOut),
                 "--csv is for a single run"},
        TBadCase{"FramesInASweep", Join({"--seed", "1", "--runs", "2", "--frames", "{DIR}/f"}, kOut),
                 "--frames is for a single run"},
        TBadCase{"ResumeWithoutFile", {"--seed", "1", "--runs", "2", "--resume"}, "--resume needs"},
        TBadCase{"ResumeOnAnotherFile",
                 {"--seed", "1", "--runs", "2", "--resume", "--results", "{DIR}/not-results.csv"},
                 "not a results file"},
        TBadCase{"EveryWithoutFrames", {"--seed", "1", "--every", "5"}, "--every needs --frames"},
        TBadCase{"EveryZero", {"--seed", "1", "--frames", "{DIR}/f", "--every", "0"}, "--every"},
        TBadCase{"AverageFromBeyondTheSteps", {"--seed", "1", "--steps", "100", "--average-from", "100"},
                 "must be below --steps 100"},
        TBadCase{"TracksEveryWithoutTracks", {"--seed", "1", "--tracks-every", "5"}, "--tracks-every needs --tracks"},
        TBadCase{"SummaryWithoutSeed", {"--summary", "{DIR}/s.csv"}, "--summary needs --seed"},
        TBadCase{"TrailsOutInASweep", Join({"--seed", "1", "--runs", "2", "--trails-out", "{DIR}/t.csv"}, kOut),
                 "--trails-out is for a single run"},
        TBadCase{"KeepRunsWithoutKeepDir", Join({"--seed", "1", "--runs", "2", "--keep-runs", "0"}, kOut),
                 "go together"},
        TBadCase{"KeepRunBeyondTheSweep",
                 Join({"--seed", "1", "--runs", "2", "--keep-runs", "0,2", "--keep-dir", "{DIR}/k"}, kOut),
                 "run 2 is not in the sweep"},
        TBadCase{"DesignMissing", Join({"--seed", "1", "--design", "{DIR}/none.csv"}, kOut), "cannot read the design"},
        TBadCase{"PlanWithoutRun", {"plan", "--seed", "1", "--runs", "2"}, "plan needs --run K"},
        TBadCase{"PlanRunGivenTwice", {"plan", "--seed", "1", "--runs", "5", "--run", "3", "--run", "4"},
                 "--run is given twice"},
        TBadCase{"PlanRunOutsideItsShard", {"plan", "--seed", "1", "--runs", "4", "--shard", "1/2", "--run", "0"},
                 "--run 0 is not in --shard 1/2"},
        TBadCase{"MergeOutGivenTwice",
                 {"merge", "--out", "{DIR}/a.csv", "--out", "{DIR}/b.csv", "{DIR}/not-results.csv"},
                 "--out is given twice"},
        TBadCase{"MergeOnANonResultsFile", {"merge", "--out", "{DIR}/m.csv", "{DIR}/not-results.csv"},
                 "not a results file"},
        TBadCase{"MergeOnAMissingFile", {"merge", "--out", "{DIR}/m.csv", "{DIR}/none.csv"}, "cannot read"}),
    [](const auto& info) { return info.param.Name; });

// --- failures at run time ----------------------------------------------------

// A sweep that fails on the way says why in one line and exits 1; the
// results file a user had is untouched, and what was completed is kept
// beside it for --resume.
struct TFailCase {
  std::string Name;
  std::vector<std::string> Args;  // {DIR} stands for the scratch directory
  std::string Limit;              // ulimit option, see RunSim
  std::string Reason;
};

void PrintTo(const TFailCase& c, std::ostream* out) { *out << c.Name; }

class FailingSweep : public ::testing::TestWithParam<TFailCase> {};

TEST_P(FailingSweep, SaysWhyKeepsTheOldFileAndTheCompletedRows) {
  TScratchDir dir;
  std::ofstream(dir / "r.csv") << "old results\n";
  // Serves the case that names a directory as its results file. It is made for the other cases as
  // well, so the later check that it is still a directory holds for all.
  fs::create_directory(dir / "d.csv");
  const auto args = InDir(GetParam().Args, dir.Path());
  const std::string reason = InDir(GetParam().Reason, dir.Path());
  const auto r = RunSim(args, GetParam().Limit);
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  EXPECT_NE(r.Err.find(reason), std::string::npos) << r.Err;
  EXPECT_EQ(ReadFile(dir / "r.csv"), "old results\n");
  EXPECT_TRUE(fs::is_directory(dir / "d.csv"));
  // Whatever was kept is rows of this sweep as --resume reads them (which
  // drops a last row the full disk cut short).
  if (fs::exists(dir / "r.csv.partial")) {
    // Reached only when a partial file exists; a sweep that could not open its output need not
    // have one.
    auto rows = ReadResults((dir / "r.csv.partial").string(), true, false);
    EXPECT_TRUE(std::holds_alternative<std::vector<TResultRow>>(rows)) << std::get<std::string>(rows);
  }
  for (const auto& e : dir.Entries()) EXPECT_EQ(e.find(".tmp-"), std::string::npos) << e;
}

// The limit is pasted after ulimit in a shell command, so the && in one case sets a second limit.
// There, a stack limit near 1 GB, from which glibc takes a thread's default stack size, and 4 GB
// of address space leave room for a few threads, far below the 4096 asked for. With -f 8 a file
// may hold 8 * 512 = 4096 bytes, about 20 for each of 200 rows.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, FailingSweep,
    ::testing::Values(
        TFailCase{"ResultsOnAFullDevice",
                  {"--seed", "1", "--runs", "4", "--results", "/dev/full", "--series-dir", "{DIR}/series"}, "",
                  "writing '/dev/full': No space left on device (--results)"},
        TFailCase{"ResultsIsADirectory", {"--seed", "1", "--runs", "2", "--results", "{DIR}/d.csv"}, "",
                  "cannot write '{DIR}/d.csv': Is a directory (--results)"},
        TFailCase{"DiskFullsUpDuringTheSweep",
                  {"--seed", "1", "--steps", "5", "--runs", "200", "--jobs", "2", "--results", "{DIR}/r.csv"}, "-f 8",
                  "File too large"},
        TFailCase{"NoMoreThreads",
                  {"--seed", "1", "--steps", "1", "--runs", "4096", "--jobs", "4096", "--results", "{DIR}/r.csv"},
                  "-s 1000000 && ulimit -v 4000000", "(--jobs)"},
        TFailCase{"AWorkerRunsOutOfMemory",
                  {"--seed", "1", "--steps", "1", "--width", "8192", "--height", "8192", "--cell-size", "1", "--sweep",
                   "agents=10000000,9999999", "--jobs", "2", "--results", "{DIR}/r.csv"},
                  "-v 2000000", "out of memory in run"}),
    [](const auto& info) { return info.param.Name; });

// A sweep that fills the disk says how many rows it left, and means the
// rows a resume finds in the partial file.
TEST(FailingSweep, CountsTheRowsItKeptAfterAFullDisk) {
  TScratchDir dir;
  const auto r = RunSim({"--seed", "1", "--steps", "5", "--runs", "200", "--jobs", "2", "--results",
                         (dir / "r.csv").string()},
                        "-f 8");
  // Growing a file past ulimit -f raises SIGXFSZ, which by default kills the process. Status 1
  // with a message therefore requires that the write fails with an error instead.
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  const auto read = ReadResults((dir / "r.csv.partial").string(), true, false);
  ASSERT_TRUE(std::holds_alternative<std::vector<TResultRow>>(read)) << std::get<std::string>(read);
  const auto rows = std::get<std::vector<TResultRow>>(read).size();
  ASSERT_GT(rows, 0u);
  EXPECT_NE(r.Err.find("; " + std::to_string(rows) + " of 200 runs are in '"), std::string::npos) << r.Err;
}

// The results file reached through a link keeps its link, resumed or not.
TEST(Resume, ThroughASymlinkKeepsTheLinkAndCompletesItsTarget) {
  TScratchDir dir;
  fs::create_directory(dir / "data");
  // The target is relative to the link's own directory and does not exist yet, so the first sweep
  // has to create data/real.csv through the link.
  fs::create_symlink("data/real.csv", dir / "r.csv");
  const std::vector<std::string> args = {"--seed", "3", "--steps", "20", "--runs", "4", "--results",
                                         (dir / "r.csv").string()};
  ASSERT_EQ(RunSim(args).ExitCode, 0);
  const std::string whole = ReadFile(dir / "data" / "real.csv");
  ASSERT_EQ(Lines(whole).size(), 5u);
  // Cut it back to two rows, as an earlier attempt would have left them.
  std::ofstream(dir / "data" / "real.csv") << Lines(whole)[0] + "\n" + Lines(whole)[1] + "\n" + Lines(whole)[2] + "\n";
  const auto r = RunSim(Join(args, {"--resume"}));
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // The rows cut back are in the results file itself and not in a partial one, so a resume must
  // take them from there too: 4 - 2 = 2 runs are left.
  EXPECT_NE(r.Err.find("2 runs (2 done before)"), std::string::npos) << r.Err;
  // Renaming a finished file onto r.csv itself would put a regular file in place of the link and
  // leave data/real.csv cut short.
  EXPECT_TRUE(fs::is_symlink(dir / "r.csv"));
  EXPECT_EQ(WithoutWallSeconds(ReadFile(dir / "data" / "real.csv")), WithoutWallSeconds(whole));
  for (const auto& e : dir.Entries()) {
    EXPECT_EQ(e.find(".tmp-"), std::string::npos) << e;
    EXPECT_EQ(e.find(".partial"), std::string::npos) << e;
  }
}

}  // namespace
}  // namespace torvella::sim
