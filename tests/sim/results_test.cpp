/*
 * Checks that rows of sweep results survive being written, read back and merged, and that bad
 * input is refused with a message saying why. Plan and Row make the expected text for a small
 * sweep, by default 5 runs from seed 40; the tests pass such text through the results writer, the
 * parser and the merge command and compare what comes out. The sweep id ties these steps together:
 * it is part of each row, and it lets a merge tell shards of different sweeps apart.
 */
#include "lab/results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "cli/naming.h"
#include "lab/merge.h"
#include "sim/merge_command.h"
#include "sim_process.h"

namespace torvella::sim {
using namespace lab;
namespace {

using testing::Fields;
using testing::ReadFile;
using testing::TScratchDir;

// A sweep without axes, 10 steps long, with the default set-up. Run k gets seed + k, so run 3 of
// the default plan has seed 43. Another total, seed or threshold gives a sweep with another id,
// which the merge cases use to make shards that do not belong together.
TSweepPlan Plan(long long total = 5, std::uint32_t seed = 40, int threshold = 25) {
  TStepControls controls;
  controls.AngleThreshold = threshold;
  return TSweepPlan({}, controls, {}, total, seed, 10);
}

// The row run k of a sweep of `total` runs with base seed `seed` would get;
// the measures are made up but differ from run to run.
std::string Row(long long k, long long total = 5, std::uint32_t seed = 40, int threshold = 25) {
  const TSweepPlan plan = Plan(total, seed, threshold);
  TRunMeasures m;
  m.FinalMarked = static_cast<int>(100 + k);
  m.MeanMarked = 12.5 * static_cast<double>(k);
  m.MaxMarked = static_cast<int>(200 + k);
  m.CellsAboveBase = 300 + k;
  m.Trails = k;
  m.LargestTrail = 50 + k;
  m.AgentsOnTrails = 60 + k;
  m.TotalChemical = 20000 + k;
  m.LastChangeStep = 7;
  m.StepsRun = 10;
  m.WallSeconds = 0.25;
  return ResultRow(plan.Run(k), total, plan.Id(), m);
}

// ResultRow ends its text with a line end and ResultsHeader does not; adding it here lets the
// cases build a file by plain concatenation.
std::string Header() { return ResultsHeader() + "\n"; }

// Binary mode keeps line ends as given, which the case with Windows line ends needs. Old content
// is replaced, and the stream closes before the function returns, so the text can be read at once.
void Write(const testing::fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ResultRow, HoldsEveryParameterTheSweepAndEveryMeasure) {
  const std::string id = Plan().Id();
  // Traced for run 3: 43 is the seed 40 + 3, and after the id come 100 + 3, 12.5 * 3, 200 + 3 and
  // so on, with 0.25 seconds written as 0.250.
  EXPECT_EQ(Row(3), "3,5,25,0,roulette,100,4,ten,404,404,101,101,10,0,0,43," + id +
                        ",103,37.500000,203,303,3,53,63,20003,7,10,0.250\n");
  EXPECT_EQ(std::count(ResultsHeader().begin(), ResultsHeader().end(), ',') + 1,
            static_cast<long>(ResultColumns().size()));
  EXPECT_EQ(std::string(ResultColumns()[kIdentityColumns - 1].Name), "sweep_id");
  EXPECT_EQ(std::string(ResultColumns()[kIdentityColumns].Name), "final_marked");
}

// The id tells sweeps apart by what makes their runs, and only by that.
TEST(SweepId, DiffersExactlyWhenTheRunsDiffer) {
  const auto id = [](std::vector<std::string> axes, long long runs = 2, std::uint32_t seed = 1, long long steps = 10,
                     int threshold = 25, int agents = 100) {
    std::vector<TSweepAxis> parsed;
    // std::get throws when the parser returns something other than an axis, so a misspelled axis
    // fails the test instead of dropping out of the sweep.
    for (const auto& a : axes) parsed.push_back(std::get<TSweepAxis>(ParseSweepAxis(a, cli::RunnerNaming())));
    TSetup setup;
    setup.AgentCount = agents;
    TStepControls controls;
    controls.AngleThreshold = threshold;
    return TSweepPlan(setup, controls, parsed, runs, seed, steps).Id();
  };
  const std::string base = id({"threshold=0:90:45"});
  EXPECT_EQ(base.size(), 17u);
  EXPECT_EQ(base[0], 's');
  EXPECT_EQ(base.find_first_not_of("0123456789abcdef", 1), std::string::npos);
  // The same runs, spelled otherwise or with an overridden fixed value.
  EXPECT_EQ(id({"threshold=0,45,90"}), base);
  EXPECT_EQ(id({"threshold=0:45:45,90"}), base);
  // The axis sets the threshold of every run, so the fixed 60 reaches none of them and must not
  // count. The last check of this test is the reverse: without an axis the fixed value does count.
  EXPECT_EQ(id({"threshold=0:90:45"}, 2, 1, 10, 60), base);
  // Other runs.
  for (const auto& other : {id({"threshold=0:90:45"}, 3), id({"threshold=0:90:45"}, 2, 2),
                            id({"threshold=0:90:45"}, 2, 1, 11), id({"threshold=0:90:45"}, 2, 1, 10, 25, 101),
                            id({"threshold=90,45,0"}), id({"wiggle=0:90:45"}), id({"threshold=0:90:45", "wiggle=0"}),
                            id({})})
    EXPECT_NE(other, base);
  EXPECT_NE(id({}, 2, 1, 10, 30), id({}, 2, 1, 10, 25));
}

// Every fixed input of a sweep decides its runs' rows (centres only its
// pictures, which a kept run writes), so each one changes the id.
TEST(SweepId, ChangesWithEveryFixedInput) {
  struct TChange {
    const char* Name;
    std::function<void(TSetup&, TStepControls&)> Apply;
  };
  // Each entry has to set a value other than the default, or its id equals the base and the check
  // fails. A new field of TSetup or TStepControls that affects the runs needs an entry here.
  const std::vector<TChange> changes = {
      {"threshold", [](TSetup&, TStepControls& c) { c.AngleThreshold = 26; }},
      {"wiggle", [](TSetup&, TStepControls& c) { c.Wiggle = 1; }},
      {"selection", [](TSetup&, TStepControls& c) { c.SelectionMode = kHillClimbing; }},
      {"agents", [](TSetup& s, TStepControls&) { s.AgentCount = 101; }},
      {"cell-size", [](TSetup& s, TStepControls&) { s.CellSize = 5; }},
      {"centres", [](TSetup& s, TStepControls&) { s.TenCentres = false; }},
      {"width", [](TSetup& s, TStepControls&) { s.Width = 403; }},
      {"height", [](TSetup& s, TStepControls&) { s.Height = 403; }},
  };
  const auto id = [](const TSetup& s, const TStepControls& c, long long averageFrom = 0, long long frozen = 0) {
    TSweepPlan plan(s, c, {}, 2, 1, 10);
    plan.SetRunRules(averageFrom, frozen);
    return plan.Id();
  };
  const std::string base = id(TSetup{}, TStepControls{});
  for (const auto& change : changes) {
    TSetup s;
    TStepControls c;
    change.Apply(s, c);
    EXPECT_NE(id(s, c), base) << change.Name;
  }
  EXPECT_NE(id(TSetup{}, TStepControls{}, 1, 0), base) << "average-from";
  EXPECT_NE(id(TSetup{}, TStepControls{}, 0, 1), base) << "stop-when-frozen";
}

// --- writing in run order ---------------------------------------------------

TEST(ResultsWriter, GivesTheSameFileForEveryOrderInWhichRunsFinish) {
  std::string first;
  std::vector<long long> order = {1, 4, 7, 10};  // shard 1/3 of 12 runs
  // next_permutation goes through all 24 orders only when it starts from the sorted one; it
  // returns false on coming back to it.
  do {
    std::ostringstream out;
    TResultsWriter writer(out, TShard{1, 3}, 12);
    writer.WriteHeader();
    for (const long long k : order) writer.Add(k, Row(k, 12));
    if (first.empty()) first = out.str();
    EXPECT_EQ(out.str(), first);
  } while (std::next_permutation(order.begin(), order.end()));
  // The loop shows only that the orders agree with each other; this fixes what the file has to
  // say.
  EXPECT_EQ(first, Header() + Row(1, 12) + Row(4, 12) + Row(7, 12) + Row(10, 12));
}

TEST(ResultsWriter, HoldsARowUntilEveryEarlierRunIsWritten) {
  std::ostringstream out;
  TResultsWriter writer(out, TShard{0, 1}, 4);
  writer.WriteHeader();
  // Row 2 waits for runs 0 and 1. Adding 0 writes that row at once but leaves 2 held, and adding 1
  // releases both 1 and 2.
  writer.Add(2, Row(2));
  EXPECT_EQ(out.str(), Header());
  writer.Add(0, Row(0));
  EXPECT_EQ(out.str(), Header() + Row(0));
  writer.Add(1, Row(1));
  EXPECT_EQ(out.str(), Header() + Row(0) + Row(1) + Row(2));
}

TEST(ResultsWriter, AfterAStopWritesTheHeldRowsInOrderAfterTheGap) {
  std::ostringstream out;
  TResultsWriter writer(out, TShard{0, 1}, 5);
  writer.WriteHeader();
  // Row 0 goes out when it is added; 2 and 4 stay held because runs 1 and 3 do not arrive.
  // WriteHeld() lets them past the gaps, in run order and not in the order added.
  writer.Add(4, Row(4));
  writer.Add(0, Row(0));
  writer.Add(2, Row(2));
  writer.WriteHeld();
  EXPECT_EQ(out.str(), Header() + Row(0) + Row(2) + Row(4));
}

// --- reading ----------------------------------------------------------------

struct TReadCase {
  std::string Name;
  std::string Text;
  bool DropCutTail;
  std::vector<long long> Runs;  // when read
  std::string Refusal;          // part of the message when refused
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes, so it has to stay in the namespace of the type.
void PrintTo(const TReadCase& c, std::ostream* out) { *out << c.Name; }

class ReadResultsFile : public ::testing::TestWithParam<TReadCase> {};

TEST_P(ReadResultsFile, ReadsRowsOrSaysWhatIsWrong) {
  TScratchDir dir;
  Write(dir / "r.csv", GetParam().Text);
  auto read = ReadResults((dir / "r.csv").string(), GetParam().DropCutTail, /*emptyIsOk=*/false);
  if (!GetParam().Refusal.empty()) {
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_NE(std::get<std::string>(read).find(GetParam().Refusal), std::string::npos) << std::get<std::string>(read);
    return;
  }
  ASSERT_TRUE(std::holds_alternative<std::vector<TResultRow>>(read)) << std::get<std::string>(read);
  std::vector<long long> runs;
  for (const auto& row : std::get<std::vector<TResultRow>>(read)) {
    runs.push_back(row.Identity.Run);
    EXPECT_EQ(row.Identity.TotalRuns, 5);
    EXPECT_EQ(row.BaseSeed, 40u);
    // Line keeps the row as read, without its line end. Row gives the same text because the cases
    // that are read are built from Row with the default sweep.
    EXPECT_EQ(row.Line + "\n", Row(row.Identity.Run));
    // The row as values: the identity its run has in the plan, and the
    // measures that write the same row again.
    EXPECT_TRUE(row.Identity == RunIdentity(Plan().Run(row.Identity.Run), 5, Plan().Id())) << row.Line;
    EXPECT_EQ(ResultRow(row.Identity, row.Measures), row.Line + "\n");
  }
  EXPECT_EQ(runs, GetParam().Runs);
}

// Gives 3,5,25,0,roulette,10, which breaks off inside the 100 of agents. What is left is still a
// valid number, so the missing line end is what marks the row as cut.
const std::string kCut = Row(3).substr(0, 20);

// Some cases allow a cut tail and are refused all the same: a header without its line end, and
// lines over 4096 bytes, even one that has no line end at all. RunBeyondTotal turns run 0 into run
// 5 of 5, one past the last. With Windows line ends the carriage return stays in the last field
// and spoils wall_seconds.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadResultsFile,
    ::testing::Values(TReadCase{"HeaderOnly", Header(), false, {}, ""},
                      TReadCase{"RowsInAnyOrder", Header() + Row(4) + Row(0), false, {4, 0}, ""},
                      TReadCase{"CutTailDropped", Header() + Row(0) + kCut, true, {0}, ""},
                      TReadCase{"CutTailRefused", Header() + Row(0) + kCut, false, {}, "line 3 is cut short"},
                      TReadCase{"Empty", "", false, {}, "it is empty"},
                      TReadCase{"SeriesFile", "step,marked\n0,0\n1,200\n", false, {}, "not the results header"},
                      TReadCase{"HeaderWithoutLineEnd", ResultsHeader(), true, {}, "line 1 is cut short"},
                      TReadCase{"ShortRow", Header() + "1,2,3\n", false, {}, "line 2 has 3 fields, not 28"},
                      TReadCase{"RunBeyondTotal", Header() + "5" + Row(0).substr(1), false, {}, "no valid run"},
                      TReadCase{"RunNotANumber", Header() + "x" + Row(0).substr(1), false, {},
                                "line 2 has 'x' as run, which takes a whole number"},
                      TReadCase{"WithoutSweepId",
                                "run,total_runs,threshold,wiggle,selection,agents,cell_size,centres,width,height,"
                                "steps,seed,final_marked,mean_marked,max_marked,cells_above_base,trails,wall_seconds\n",
                                false, {}, "without the sweep_id column"},
                      TReadCase{"LineLongerThanAnyRow", Header() + Row(0) + std::string(5000, '7') + "\n", true, {},
                                "line 3 is longer than 4096 bytes"},
                      TReadCase{"EndlessFirstLine", std::string(100000, '\0'), true, {},
                                "line 1 is longer than 4096 bytes"},
                      TReadCase{"WindowsLineEnds", Header() + Row(0).substr(0, Row(0).size() - 1) + "\r\n", false, {},
                                "as wall_seconds"}),
    [](const auto& info) { return info.param.Name; });

TEST(ReadResults, SaysWhenTheFileCannotBeRead) {
  TScratchDir dir;
  // emptyIsOk is on, so this also shows that a file that is not there does not pass for an empty
  // one.
  auto read = ReadResults((dir / "none.csv").string(), false, true);
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_NE(std::get<std::string>(read).find("cannot read"), std::string::npos);
}

// Every field is checked against its column: garbage in a measured column
// never reaches a resumed or merged file.
struct TFieldCase {
  std::string Column;
  std::string Text;
};

void PrintTo(const TFieldCase& c, std::ostream* out) { *out << c.Column << "=" << c.Text; }

class BadField : public ::testing::TestWithParam<TFieldCase> {};

TEST_P(BadField, IsRefusedNamingLineAndColumn) {
  const auto& columns = ResultColumns();
  std::size_t at = 0;
  while (at < columns.size() && columns[at].Name != GetParam().Column) ++at;
  ASSERT_LT(at, columns.size());
  // Row 1 of 5 with the field replaced.
  std::string line = Row(1);
  line.pop_back();
  std::vector<std::string> fields = Fields(line);
  fields[at] = GetParam().Text;
  std::string bad;
  // The comma is left out while bad is empty, which fits only if the first field has text; a case
  // that blanks run would lose a column.
  for (const auto& f : fields) bad += (bad.empty() ? "" : ",") + f;
  auto read = ParseResults(Header() + Row(0) + bad + "\n", "r.csv", true, false);
  ASSERT_TRUE(std::holds_alternative<std::string>(read)) << bad;
  EXPECT_NE(std::get<std::string>(read).find("line 3 has '" + GetParam().Text + "' as " + GetParam().Column),
            std::string::npos)
      << std::get<std::string>(read);
}

// The numeric cases refuse signs, blanks, exponents, hexadecimal, a bare decimal point, NaN and
// infinity, and 99999999999999999999 is more than 64 bits hold. A sweep_id needs its leading s and
// 16 lower-case hexadecimal digits.
INSTANTIATE_TEST_SUITE_P(
    Columns, BadField,
    ::testing::Values(TFieldCase{"final_marked", "abc"}, TFieldCase{"final_marked", ""},
                      TFieldCase{"final_marked", "-1"}, TFieldCase{"final_marked", "+3"},
                      TFieldCase{"mean_marked", "NaN"}, TFieldCase{"mean_marked", "inf"},
                      TFieldCase{"mean_marked", ""}, TFieldCase{"mean_marked", "1.5e3"},
                      TFieldCase{"mean_marked", "1."}, TFieldCase{"max_marked", "12 "},
                      TFieldCase{"cells_above_base", "99999999999999999999"}, TFieldCase{"trails", "0x10"},
                      TFieldCase{"wall_seconds", "-0.5"}, TFieldCase{"selection", "best"},
                      TFieldCase{"centres", "ten|one"}, TFieldCase{"agents", "--5"},
                      TFieldCase{"sweep_id", "s0123456789ABCDEF"}, TFieldCase{"sweep_id", "0123456789abcdef"},
                      TFieldCase{"sweep_id", "sabc"}),
    [](const auto& info) {
      std::string name = info.param.Column + "_";
      // GoogleTest takes only letters, digits and underscores in these names. isalnum is undefined
      // for negative values other than EOF, hence the cast. Texts that differ only in replaced
      // characters would end up with one name, so the index is added to keep them apart.
      for (const char c : info.param.Text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name + std::to_string(info.index);
    });

TEST(ReadResults, SaysWhenThePathIsADirectory) {
  TScratchDir dir;
  testing::fs::create_directory(dir / "d.csv");
  // On Linux a directory can be opened for reading and only the read itself fails. Both allowances
  // are on here, so that failure must not be taken for an empty or cut file.
  auto read = ReadResults((dir / "d.csv").string(), true, true);
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_NE(std::get<std::string>(read).find("Is a directory"), std::string::npos) << std::get<std::string>(read);
}

// --- merge ------------------------------------------------------------------

struct TMergeCase {
  std::string Name;
  std::vector<std::string> Files;  // contents
  std::string Refusal;             // empty: merges into runs 0..4
};

void PrintTo(const TMergeCase& c, std::ostream* out) { *out << c.Name; }

class Merge : public ::testing::TestWithParam<TMergeCase> {};

TEST_P(Merge, JoinsShardsInRunOrderOrRefusesWritingNothing) {
  TScratchDir dir;
  // Old content in the target shows whether a refused merge touched it; a successful one replaces
  // it.
  Write(dir / "merged.csv", "what was there\n");
  std::vector<std::string> args = {"--out", (dir / "merged.csv").string()};
  for (std::size_t i = 0; i < GetParam().Files.size(); ++i) {
    const auto path = dir / ("part-" + std::to_string(i) + ".csv");
    Write(path, GetParam().Files[i]);
    args.push_back(path.string());
  }
  std::ostringstream out, err;
  const int status = RunMerge(args, out, err);
  EXPECT_EQ(out.str(), "");
  if (GetParam().Refusal.empty()) {
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(ReadFile(dir / "merged.csv"), Header() + Row(0) + Row(1) + Row(2) + Row(3) + Row(4));
    return;
  }
  const std::string message = err.str();
  EXPECT_EQ(status, 2);
  EXPECT_NE(message.find(GetParam().Refusal), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_EQ(ReadFile(dir / "merged.csv"), "what was there\n");
  EXPECT_EQ(dir.Entries().size(), GetParam().Files.size() + 1);  // no temporary, no .meta.json
}

// Runs 0 to 4 make the whole sweep. With only run 2 present, 0, 1, 3 and 4 are missing: three are
// named and the fourth is counted as 1 more. The other threshold leaves total and seeds equal, so
// the sweep_id has to give it away. A file with just a header is accepted beside others, but
// headers alone hold no row that tells the size of the sweep.
INSTANTIATE_TEST_SUITE_P(
    Shards, Merge,
    ::testing::Values(
        TMergeCase{"TwoShards", {Header() + Row(0) + Row(2) + Row(4), Header() + Row(1) + Row(3)}, ""},
        TMergeCase{"ShardsGivenInAnyOrderWithAnEmptyOne",
                   {Header() + Row(3) + Row(1), Header(), Header() + Row(4) + Row(0) + Row(2)},
                   ""},
        TMergeCase{"OneFileAlready", {Header() + Row(0) + Row(1) + Row(2) + Row(3) + Row(4)}, ""},
        TMergeCase{"LastRunMissing", {Header() + Row(0) + Row(2), Header() + Row(1) + Row(3)}, "run 4 of 5 is missing"},
        TMergeCase{"SeveralMissing", {Header() + Row(2)}, "runs 0, 1, 3 and 1 more of 5 are missing"},
        TMergeCase{"TwoMissing", {Header() + Row(1) + Row(2) + Row(4)}, "runs 0 and 3 of 5 are missing"},
        TMergeCase{"DuplicateAcrossFiles",
                   {Header() + Row(0) + Row(2) + Row(4), Header() + Row(1) + Row(2) + Row(3)},
                   "run 2 appears twice"},
        TMergeCase{"DuplicateInOneFile", {Header() + Row(0) + Row(1) + Row(1) + Row(2) + Row(3) + Row(4)},
                   "run 1 appears twice"},
        TMergeCase{"OtherSweepSize", {Header() + Row(0) + Row(2) + Row(4), Header() + Row(1, 6) + Row(3, 6)},
                   "different sweeps"},
        TMergeCase{"OtherSeed", {Header() + Row(0) + Row(2) + Row(4), Header() + Row(1, 5, 41) + Row(3, 5, 41)},
                   "different sweeps"},
        TMergeCase{"OtherThresholdSameRunsAndSeed",
                   {Header() + Row(0) + Row(2) + Row(4), Header() + Row(1, 5, 40, 90) + Row(3, 5, 40, 90)},
                   "different sweeps (sweep_id"},
        TMergeCase{"GarbageInAMeasuredColumn",
                   {Header() + Row(0) + Row(2) + Row(4),
                    Header() + Row(1) + Row(3).substr(0, Row(3).rfind(',')) + ",NaN\n"},
                   "has 'NaN' as wall_seconds"},
        TMergeCase{"NotAResultsFile", {Header() + Row(0) + Row(2) + Row(4), "step,marked\n0,0\n"},
                   "is not a results file"},
        TMergeCase{"NoRowsAtAll", {Header(), Header()}, "hold no runs"}),
    [](const auto& info) { return info.param.Name; });

TEST(MergeCommand, RefusesMissingArgumentsAndWritesToStandardOutputByDefault) {
  std::ostringstream out, err;
  EXPECT_EQ(RunMerge({}, out, err), 2);
  EXPECT_NE(err.str().find("no results files"), std::string::npos);
  EXPECT_EQ(RunMerge({"--bogus", "x.csv"}, out, err), 2);
  EXPECT_EQ(RunMerge({"--out"}, out, err), 2);
  // The three refusals wrote nothing to out, so after the merge that works the same stream can be
  // compared in full.
  EXPECT_EQ(out.str(), "");

  TScratchDir dir;
  Write(dir / "all.csv", Header() + Row(1) + Row(0) + Row(2) + Row(3) + Row(4));
  EXPECT_EQ(RunMerge({(dir / "all.csv").string()}, out, err), 0);
  EXPECT_EQ(out.str(), Header() + Row(0) + Row(1) + Row(2) + Row(3) + Row(4));
}

}  // namespace
}  // namespace torvella::sim
