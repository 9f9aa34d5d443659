// What a study needs from the runner beyond the plain sweep: freezing,
// averaging from a step, design tables, rerunning one run alone, the
// provenance of every results file and the end state of chosen runs.
#include <gtest/gtest.h>

#include <numeric>

#include "lab/results.h"
#include "sim_process.h"

namespace torvella::sim {
using namespace lab;
namespace {

using namespace testing;

// The named column of a one-row results file.
std::string Column(const std::string& results, const std::string& name) {
  // Reads the header and the first data row only. A name missing from the header gives an index
  // one past its last column, so at() throws and the test fails instead of reading a neighbouring
  // value.
  const auto lines = Lines(results);
  const auto header = Fields(lines.at(0));
  const auto at = std::find(header.begin(), header.end(), name) - header.begin();
  return Fields(lines.at(1)).at(static_cast<std::size_t>(at));
}

// A row without run, total_runs, sweep_id and wall_seconds: what two ways
// of making the same run must agree on.
std::string Measured(const std::string& row) {
  auto fields = Fields(row);
  std::string kept;
  // Starting at 2 skips run and total_runs, and stopping one short of the end skips wall_seconds,
  // the last column. Writing i + 1 < size instead of i < size - 1 keeps an empty list from
  // wrapping the unsigned count.
  for (std::size_t i = 2; i + 1 < fields.size(); ++i)
    if (i != static_cast<std::size_t>(kSweepIdColumn)) kept += fields[i] + ",";
  return kept;
}

// Hill climbing with seed 7 settles: its marked count stops changing long
// before 3000 steps.
TEST(Freezing, AHillRunEndsWhenItsCountStopsChangingAndAveragesFromTheStepAsked) {
  TScratchDir dir;
  const std::vector<std::string> hill = {"--seed", "7", "--steps", "3000", "--selection", "hill"};
  auto full = hill;
  full.insert(full.end(), {"--csv", (dir / "full.csv").string(), "--summary", (dir / "full-row.csv").string()});
  ASSERT_EQ(RunSim(full).ExitCode, 0);
  // The seed and settings are those of the full run, so the full run's step-by-step record can
  // supply the expected values for the shortened one, whose own file has only every 50th step.
  auto frozen = hill;
  frozen.insert(frozen.end(), {"--stop-when-frozen", "200", "--average-from", "100", "--summary",
                               (dir / "frozen-row.csv").string(), "--csv", (dir / "frozen.csv").string(),
                               "--record-every", "50"});
  const auto r = RunSim(frozen);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;

  const std::string fullRow = ReadFile(dir / "full-row.csv"), frozenRow = ReadFile(dir / "frozen-row.csv");
  const long long lastChange = std::stoll(Column(frozenRow, "last_change_step"));
  const long long stepsRun = std::stoll(Column(frozenRow, "steps_run"));
  EXPECT_EQ(Column(fullRow, "steps_run"), "3000");
  // Steps count from 0 and the run ends after 200 steps without a change. With the last change at
  // step 500, steps 501 to 700 are the quiet ones, and steps 0 to 700 make 701 = 500 + 201 steps
  // run.
  EXPECT_EQ(stepsRun, lastChange + 201);
  EXPECT_LT(stepsRun, 3000);
  // The whole run agrees: nothing changed after that step.
  EXPECT_EQ(Column(fullRow, "last_change_step"), std::to_string(lastChange));
  EXPECT_EQ(Column(fullRow, "final_marked"), Column(frozenRow, "final_marked"));

  // Mean and maximum over the steps from 100 to where the run ended, and
  // over all steps without --average-from.
  std::vector<long long> marked;
  for (const auto& line : Lines(ReadFile(dir / "full.csv"))) {
    // Skips the header, so that marked[i] is the count of step i; the iterators into it below
    // depend on that.
    if (line.rfind("step", 0) != 0) marked.push_back(std::stoll(Fields(line)[1]));
  }
  ASSERT_EQ(marked.size(), 3000u);
  // Half-open range: step 100 is included and stepsRun is the first step not run. With a last
  // change at step 500 it covers steps 100 to 700, which are 601 values.
  const auto from = marked.begin() + 100, to = marked.begin() + stepsRun;
  // The mean is written with six decimals, so rounding accounts for at most half of the 1e-6
  // allowed.
  EXPECT_NEAR(std::stod(Column(frozenRow, "mean_marked")),
              static_cast<double>(std::accumulate(from, to, 0LL)) / static_cast<double>(to - from), 1e-6);
  EXPECT_EQ(Column(frozenRow, "max_marked"), std::to_string(*std::max_element(from, to)));
  EXPECT_NEAR(std::stod(Column(fullRow, "mean_marked")),
              static_cast<double>(std::accumulate(marked.begin(), marked.end(), 0LL)) / 3000.0, 1e-6);

  // Recorded every 50 steps, the first and the last step always.
  const auto rows = Lines(ReadFile(dir / "frozen.csv"));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1].rfind("0,0,", 0), 0u);
  EXPECT_EQ(Fields(rows[2])[0], "50");
  // The last step is numbered stepsRun - 1 and need not be a multiple of 50, yet it has a row,
  // whose counts must match the summary's final ones.
  EXPECT_EQ(Fields(rows.back())[0], std::to_string(stepsRun - 1));
  EXPECT_EQ(Fields(rows.back())[1], Column(frozenRow, "final_marked"));
  EXPECT_EQ(Fields(rows.back())[2], Column(frozenRow, "trails"));
  EXPECT_NE(r.Err.find("frozen"), std::string::npos) << r.Err;
}

// Three thresholds, two selections and two runs of each make 12 runs, numbered 0 to 11. The first
// eight words are the fixed settings and the rest the sweep. The design test takes just those
// eight, so a fixed option added here has to move that count too.
const std::vector<std::string> kGrid = {"--seed", "31", "--steps", "200", "--agents", "50", "--stop-when-frozen",
                                        "150", "--sweep", "threshold=0,90,170", "--sweep", "selection=roulette,hill",
                                        "--runs", "2"};

TEST(Design, ATableOfTheGridsCombinationsGivesTheGridsRows) {
  TScratchDir dir;
  // cell_size as the results file spells it, a value as a float sample
  // writes it, and spaces.
  std::ofstream(dir / "design.csv") << "threshold, selection,cell_size\n0,roulette,4\n0,hill,4.0\n90,roulette,4\n"
                                       "90,hill,4\n170.000, roulette,4\n170,hill,4\n";
  auto grid = kGrid;
  grid.insert(grid.end(), {"--results", (dir / "grid.csv").string()});
  // Keeps the fixed settings up to the 150 and drops the --sweep and --runs words; the table
  // supplies the combinations in the grid's order, with selection changing fastest.
  std::vector<std::string> design(kGrid.begin(), kGrid.begin() + 8);
  design.insert(design.end(), {"--design", (dir / "design.csv").string(), "--runs", "2", "--jobs", "2", "--results",
                               (dir / "design-rows.csv").string()});
  const auto a = RunSim(grid), b = RunSim(design);
  ASSERT_EQ(a.ExitCode, 0) << a.Err;
  ASSERT_EQ(b.ExitCode, 0) << b.Err;
  // The same rows; only the sweep_id tells a design from a grid.
  const auto rows = [](const std::string& text) {
    std::string out;
    for (const auto& line : Lines(WithoutWallSeconds(text))) {
      auto f = Fields(line);
      f.erase(f.begin() + kSweepIdColumn);
      for (const auto& field : f) out += field + ",";
      out += "\n";
    }
    return out;
  };
  EXPECT_EQ(rows(ReadFile(dir / "design-rows.csv")), rows(ReadFile(dir / "grid.csv")));
  EXPECT_EQ(Lines(ReadFile(dir / "grid.csv")).size(), 13u);
  EXPECT_NE(ReadFile(dir / "design-rows.csv.meta.json").find("\"design\": {\"file\": "), std::string::npos);

  struct TBad {
    std::string Table, Reason;
  };
  // Each table breaks one rule: an unknown column, a range where a single value belongs, a value
  // beyond the limit, a header with no rows, a column without a name, and a row with fewer values
  // than columns.
  for (const auto& c : {TBad{"threshold,speed\n1,2\n", "'speed'"}, TBad{"threshold\n0:90:10\n", "line 2"},
                        TBad{"threshold\n181\n", "out of range"}, TBad{"threshold\n", "no rows"},
                        TBad{",threshold\n0,5\n", "no name"}, TBad{"threshold,wiggle\n5\n", "1 values, not 2"}}) {
    std::ofstream(dir / "bad.csv") << c.Table;
    const auto r = RunSim({"--seed", "1", "--design", (dir / "bad.csv").string(), "--results",
                           (dir / "bad-rows.csv").string()});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(dir / "bad-rows.csv"));
  }
  // wiggle is not a column of the table, so the refusal is about using both options and not about
  // a parameter set twice.
  const auto both = RunSim({"--seed", "1", "--design", (dir / "design.csv").string(), "--sweep", "wiggle=1,2"});
  EXPECT_EQ(both.ExitCode, 2);
  EXPECT_NE(both.Err.find("cannot be combined"), std::string::npos) << both.Err;
}

// plan prints the command line of run k; run alone with --summary it
// gives the sweep's row k. A kept run's end state is that single run's.
TEST(Plan, RebuildsRunKExactlyAndKeptRunsHoldItsEndState) {
  TScratchDir dir;
  auto sweep = kGrid;
  // 9:11:2 goes from 9 to 11 in steps of 2, so the kept runs are 3, 9 and 11, the same three the
  // loop below rebuilds.
  sweep.insert(sweep.end(), {"--average-from", "20", "--results", (dir / "r.csv").string(), "--keep-runs", "3,9:11:2",
                             "--keep-dir", (dir / "kept").string()});
  const auto r = RunSim(sweep);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const auto rows = Lines(ReadFile(dir / "r.csv"));
  ASSERT_EQ(rows.size(), 13u);

  for (const long long k : {3, 9, 11}) {
    SCOPED_TRACE("run " + std::to_string(k));
    auto planArgs = sweep;
    planArgs.insert(planArgs.begin(), "plan");
    planArgs.insert(planArgs.end(), {"--run", std::to_string(k)});
    const auto plan = RunSim(planArgs);
    ASSERT_EQ(plan.ExitCode, 0) << plan.Err;
    auto words = Lines(plan.Out);
    ASSERT_EQ(words.size(), 1u);
    std::vector<std::string> args;
    std::istringstream in(words[0]);
    // Splits at white space and undoes no quoting, so it holds only while no argument in the
    // printed command contains a space.
    for (std::string w; in >> w;) args.push_back(w);
    ASSERT_EQ(args.at(0), "torvella-sim");
    args.erase(args.begin());
    args.insert(args.end(), {"--summary", (dir / "one.csv").string(), "--chemical-out", (dir / "chem.csv").string(),
                             "--agents-out", (dir / "agents.csv").string()});
    const auto single = RunSim(args);
    ASSERT_EQ(single.ExitCode, 0) << single.Err;
    const auto one = Lines(ReadFile(dir / "one.csv"));
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0], ResultsHeader());
    EXPECT_EQ(Measured(one[1]), Measured(rows[static_cast<std::size_t>(k) + 1]));

    char name[32];
    // Six digits with leading zeros: run 3 gives kept/run-000003. The buffer of 32 has room for
    // the prefix and any long long.
    std::snprintf(name, sizeof name, "kept/run-%06lld", k);
    EXPECT_EQ(ReadFile(dir / (std::string(name) + "-chemical.csv")), ReadFile(dir / "chem.csv"));
    EXPECT_EQ(ReadFile(dir / (std::string(name) + "-agents.csv")), ReadFile(dir / "agents.csv"));
    EXPECT_EQ(ReadFile(dir / (std::string(name) + ".png")).substr(1, 3), "PNG");
  }
  const auto none = RunSim({"plan", "--seed", "1", "--runs", "4", "--run", "4"});
  EXPECT_EQ(none.ExitCode, 2);
  EXPECT_NE(none.Err.find("0 to 3"), std::string::npos) << none.Err;
  // plan's help names every column in which the rerun's row differs.
  const auto help = RunSim({"plan", "--help"});
  EXPECT_EQ(help.ExitCode, 0) << help.Err;
  for (const char* column : {"run and", "total_runs", "sweep_id", "wall_seconds"})
    EXPECT_NE(help.Out.find(column), std::string::npos) << column << "\n" << help.Out;
}

TEST(Provenance, EveryResultsFileSaysWhatMadeItAndShardsShareTheSweepIdentity) {
  TScratchDir dir;
  std::vector<std::string> identities;
  for (const char* shard : {"0/2", "1/2"}) {
    const auto file = (dir / (shard[0] == '0' ? "s0.csv" : "s1.csv")).string();
    const auto r = RunSim({"--seed", "5", "--steps", "20", "--sweep", "wiggle=0,10", "--shard", shard,
                           "--results", file, "--series-dir", (dir / "series").string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::string meta = ReadFile(file + ".meta.json");
    for (const char* key : {"\"version\": \"", "\"date\": \"", "\"host\": \"", "\"runs\": 2",
                            "{\"name\": \"wiggle\", \"values\": [0, 10]}"})
      EXPECT_NE(meta.find(key), std::string::npos) << key << "\n" << meta;
    std::string shardArgs = "\"--shard\", \"";
    shardArgs += shard;
    EXPECT_NE(meta.find(shardArgs + "\""), std::string::npos) << meta;
    const auto at = meta.find("\"sweep_identity\": \"");
    ASSERT_NE(at, std::string::npos);
    // 19 is the length of the text just found, up to and including the opening quote, so this
    // takes the first 16 characters of the value.
    identities.push_back(meta.substr(at + 19, 16));
  }
  EXPECT_EQ(identities[0], identities[1]);
  // Series files sort in run order.
  std::vector<std::string> series;
  for (const auto& e : dir.Entries())
    if (e.rfind("series/", 0) == 0) series.push_back(e);
  std::sort(series.begin(), series.end());
  EXPECT_EQ(series, (std::vector<std::string>{"series/run-000000.csv", "series/run-000001.csv"}));
  // Another seed is another sweep.
  const auto other = RunSim({"--seed", "6", "--steps", "20", "--sweep", "wiggle=0,10", "--results",
                             (dir / "o.csv").string()});
  ASSERT_EQ(other.ExitCode, 0);
  EXPECT_EQ(ReadFile(dir / "o.csv.meta.json").find(identities[0]), std::string::npos);
}

TEST(Tracks, EveryAgentEveryKStepsFromTheSetUpToTheEnd) {
  TScratchDir dir;
  const auto r = RunSim({"--seed", "2", "--steps", "25", "--agents", "7", "--tracks", (dir / "t.csv").string(),
                         "--tracks-every", "10", "--agents-out", (dir / "a.csv").string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const auto rows = Lines(ReadFile(dir / "t.csv"));
  ASSERT_EQ(rows.size(), 1u + 7 * 4);  // steps 0, 10, 20 and the last, 25
  EXPECT_EQ(rows[0], "step,index,grid_x,grid_y,heading");
  const auto agents = Lines(ReadFile(dir / "a.csv"));
  // The last block of seven starts at 1 + 7 * 3 = 22 and belongs to step 25. Step numbers here
  // count finished steps, with 0 for the set-up, so that block must equal the final state in
  // a.csv; a series numbers its last step one lower.
  for (std::size_t i = 0; i < 7; ++i) {
    const auto t = Fields(rows[1 + 7 * 3 + i]), a = Fields(agents[1 + i]);
    EXPECT_EQ(t[0], "25");
    EXPECT_EQ(t[1], a[0]);
    EXPECT_EQ(t[2], a[1]);
    EXPECT_EQ(t[3], a[2]);
    // The agents file has a field at 3 that the tracks leave out, so the heading is at 4 there.
    EXPECT_EQ(t[4], a[4]);
    EXPECT_EQ(Fields(rows[1 + 7 + i])[0], "10");
  }
}

}  // namespace
}  // namespace torvella::sim
