// The single-run command line, driven through the real binary: what it
// writes, what it refuses and how it fails.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/options.h"

namespace {

namespace fs = std::filesystem;

struct TResult {
  int status = -1;
  std::string out, err;
};

// Runs torvella-sim with the given arguments (already shell-quoted where
// needed) in dir, capturing both streams; a limit runs it under "ulimit
// LIMIT" ("-v 400000": 400 MB of address space).
TResult RunSim(const std::string& args, const fs::path& dir, const std::string& limit = "") {
  const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
  const std::string cmd = "cd '" + dir.string() + "' && " + (limit.empty() ? "" : "ulimit " + limit + " && ") + "'" +
                          std::string(TORVELLA_SIM_BINARY) + "' " + args + " >'" + out.string() + "' 2>'" +
                          err.string() + "'";
  const int raw = std::system(cmd.c_str());
  TResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  r.out = slurp(out);
  r.err = slurp(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("torvella-runner-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// The second time with --jobs 1, which keeps the series to the run's own
// thread: the rows are the same either way.
TEST_F(Runner, SameSeedGivesTheSameSeriesTwice) {
  const TResult a = RunSim("--seed 7 --steps 2000 --csv -", dir);
  const TResult b = RunSim("--seed 7 --steps 2000 --csv - --jobs 1", dir);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  const auto lines = Lines(a.out);
  ASSERT_EQ(lines.size(), 2001u);
  EXPECT_EQ(lines[0], "step,marked,trails,largest_trail,agents_on_trails,total_chemical");
  EXPECT_EQ(lines[1].rfind("0,0,", 0), 0u);
  EXPECT_EQ(lines[2].rfind("1,100,", 0), 0u);  // every agent left one cell in the first step
  EXPECT_EQ(lines[2000].rfind("1999,", 0), 0u);
  EXPECT_NE(a.err.find("steps 2000, final marked count "), std::string::npos);
  EXPECT_NE(a.err.find("steps/s"), std::string::npos);
}

TEST_F(Runner, WritesAgentsChemicalAndPicture) {
  const TResult r = RunSim(
      "--seed 3 --steps 50 --cell-size 10 --agents 5 --centres one --threshold 90 --wiggle 10 --selection hill "
      "--agents-out agents.csv --chemical-out chem.csv --png pic.png --width 200 --height 120",
      dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream a(dir / "agents.csv");
  std::vector<std::string> rows;
  for (std::string line; std::getline(a, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "index,grid_x,grid_y,kind,heading,step_x,step_y");
  EXPECT_EQ(rows[1].rfind("0,", 0), 0u);

  std::ifstream c(dir / "chem.csv");
  std::vector<std::string> chem;
  for (std::string line; std::getline(c, line);) chem.push_back(line);
  ASSERT_EQ(chem.size(), 12u);  // 120 / 10 rows
  for (const auto& line : chem) EXPECT_EQ(std::count(line.begin(), line.end(), ','), 19) << line;  // 20 columns

  std::ifstream png(dir / "pic.png", std::ios::binary);
  std::string head(24, '\0');
  png.read(head.data(), 24);
  EXPECT_EQ(head.substr(1, 3), "PNG");
  auto be32 = [&](int at) {
    return (static_cast<unsigned char>(head[at]) << 24) | (static_cast<unsigned char>(head[at + 1]) << 16) |
           (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]);
  };
  EXPECT_EQ(be32(16), 200);
  EXPECT_EQ(be32(20), 120);
}

TEST_F(Runner, NoAgentsForZeroOrLess) {
  for (const char* n : {"0", "-5"}) {
    const TResult r = RunSim(std::string("--seed 1 --steps 3 --agents ") + n + " --agents-out -", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "index,grid_x,grid_y,kind,heading,step_x,step_y\n");
  }
}

TEST_F(Runner, RefusesBadOptionsAndWritesNothing) {
  struct TCase {
    const char* args;
    const char* names;  // what the message must name
  };
  const TCase cases[] = {
      {"--bogus 1", "--bogus"},
      {"--cell-size 0", "--cell-size"},
      {"--cell-size 11", "--cell-size"},
      {"--cell-size four", "--cell-size"},
      {"--agents 10000001", "--agents"},
      {"--agents 1e3", "--agents"},
      {"--threshold 181", "--threshold"},
      {"--threshold -1", "--threshold"},
      {"--wiggle 200", "--wiggle"},
      {"--selection best", "--selection"},
      {"--centres two", "--centres"},
      {"--seed 4294967296", "--seed"},
      {"--seed -1", "--seed"},
      {"--steps -3", "--steps"},
      {"--steps 5x", "--steps"},
      {"--width 0", "--width"},
      {"--height 99999", "--height"},
      {"--width 1 --cell-size 4", "--width"},  // no whole cell
      {"--steps", "--steps"},
      {"--agents-out - --png -", "standard output"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.args);
    const TResult r = RunSim(std::string(c.args) + " --csv out.csv", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.csv"));
    EXPECT_TRUE(r.out.empty());
  }
}

TEST_F(Runner, UnwritableOutputFailsLoudly) {
  const TResult r = RunSim("--seed 1 --steps 5 --csv ok.csv --png no/such/dir/pic.png", dir);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("no/such/dir/pic.png"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "ok.csv"));  // nothing half-written is left
}

// A world that needs more than a gigabyte says so, with its estimate,
// before it is built: here under 400 MB of address space, where building
// it then fails. The picture's layers count when a picture is asked for.
TEST_F(Runner, AWorldPastAGigabyteSaysSoBeforeItIsBuilt) {
  const struct {
    const char* Args;
    const char* Said;  // nullptr: nothing about memory
  } table[] = {
      {"--width 8192 --height 8192 --cell-size 1",
       "torvella-sim: a world of 8192 x 8192 pixels in cells of 1 with 100 agents needs about "},
      {"--width 8192 --height 8192 --cell-size 10 --png p.png",
       "torvella-sim: a world of 8192 x 8192 pixels in cells of 10 with 100 agents needs about "},
      {"--agents 10000000 --png p.png", "torvella-sim: a world of 404 x 404 pixels in cells of 4 with 10000000 agents "
                                        "needs about "},
      {"--width 8192 --height 8192 --cell-size 10", nullptr},
      {"--agents 50000 --png p.png", nullptr},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.Args);
    const TResult r = RunSim(std::string("--seed 1 --steps 1 ") + c.Args, dir, "-v 400000");
    if (!c.Said) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("needs about"), std::string::npos) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_GE(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0].rfind(c.Said, 0), 0u) << r.err;
    EXPECT_TRUE(std::regex_search(lines[0], std::regex(" [0-9]+\\.[0-9] GB of memory$"))) << r.err;
    EXPECT_NE(lines.back().find("out of memory"), std::string::npos) << r.err;
  }
}

// The help and the parser spell the options apart: every option the
// parser takes is named in the help, and every option the
// help names is one the parser takes (or plan's and merge's own).
TEST_F(Runner, HelpNamesEveryOptionAndNoOther) {
  const TResult r = RunSim("--help", dir);
  ASSERT_EQ(r.status, 0);
  const std::vector<std::string> names = torvella::sim::RunOptionNames();
  for (const std::string& name : names) {
    if (name.rfind("--", 0) != 0) continue;  // a short alias, such as -h
    const std::regex entry("\\s" + name + "[ \\n]");
    EXPECT_TRUE(std::regex_search(r.out, entry)) << name << " is not in --help";
  }
  const std::regex option("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), option); it != std::sregex_iterator(); ++it) {
    const std::string named = it->str();
    if (named == "--run" || named == "--out") continue;
    EXPECT_TRUE(std::find(names.begin(), names.end(), named) != names.end()) << "--help names " << named;
  }
  for (const char* other : {"torvella-sim plan", "--run K", "torvella-sim merge", "--out FILE"})
    EXPECT_NE(r.out.find(other), std::string::npos) << other;
}

}  // namespace
