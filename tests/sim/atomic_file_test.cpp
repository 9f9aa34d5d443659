// Replacing a file whole or not at all.
#include "lab/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "sim_process.h"

namespace torvella::sim {
using namespace lab;
namespace {

using testing::fs::path;
using testing::ReadFile;
using testing::TScratchDir;

void Write(const path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// What a directory holds apart from the named entries, so that a
// temporary left behind shows up.
std::vector<std::string> Entries(const TScratchDir& dir) {
  auto names = dir.Entries();
  std::sort(names.begin(), names.end());
  return names;
}

struct TEndCase {
  std::string Name;
  // What happens after Open and a write of "new".
  std::function<bool(TAtomicFile&)> End;
  bool Replaced;
};

void PrintTo(const TEndCase& c, std::ostream* out) { *out << c.Name; }

class AtomicFileEnd : public ::testing::TestWithParam<TEndCase> {};

TEST_P(AtomicFileEnd, ReplacesOnlyOnCommitAndLeavesNoTemporary) {
  TScratchDir dir;
  Write(dir / "f.csv", "old");
  ::chmod((dir / "f.csv").c_str(), 0640);
  {
    TAtomicFile file((dir / "f.csv").string());
    ASSERT_TRUE(file.Open()) << file.Error();
    file.Stream() << "new";
    // Nothing is visible before the end.
    EXPECT_EQ(ReadFile(dir / "f.csv"), "old");
    EXPECT_EQ(Entries(dir).size(), 2u);
    EXPECT_EQ(GetParam().End(file), GetParam().Replaced) << file.Error();
  }
  EXPECT_EQ(ReadFile(dir / "f.csv"), GetParam().Replaced ? "new" : "old");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"f.csv"});
  struct stat st {};
  ASSERT_EQ(::stat((dir / "f.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, AtomicFileEnd,
    ::testing::Values(TEndCase{"Commit", [](TAtomicFile& f) { return f.Commit(); }, true},
                      TEndCase{"Abort", [](TAtomicFile& f) { f.Abort(); return false; }, false},
                      TEndCase{"Destructor", [](TAtomicFile&) { return false; }, false},
                      TEndCase{"SyncThenDestructor", [](TAtomicFile& f) { return !f.Sync(); }, false}),
    [](const auto& info) { return info.param.Name; });

TEST(AtomicFile, ASymlinkedDestinationKeepsItsLinkAndItsTargetIsReplaced) {
  TScratchDir dir;
  testing::fs::create_directories(dir / "data");
  Write(dir / "data" / "real.csv", "old");
  testing::fs::create_symlink("data/real.csv", dir / "link.csv");
  testing::fs::create_symlink("link.csv", dir / "link2.csv");  // a chain of two
  testing::fs::create_symlink("data/new.csv", dir / "dangling.csv");
  for (const char* name : {"link.csv", "link2.csv", "dangling.csv"}) {
    TAtomicFile file((dir / name).string());
    ASSERT_TRUE(file.Open()) << file.Error();
    file.Stream() << name;
    ASSERT_TRUE(file.Commit()) << file.Error();
  }
  EXPECT_TRUE(testing::fs::is_symlink(dir / "link.csv"));
  EXPECT_TRUE(testing::fs::is_symlink(dir / "link2.csv"));
  EXPECT_TRUE(testing::fs::is_symlink(dir / "dangling.csv"));
  EXPECT_EQ(ReadFile(dir / "data" / "real.csv"), "link2.csv");
  EXPECT_EQ(ReadFile(dir / "data" / "new.csv"), "dangling.csv");
  EXPECT_EQ(Entries(dir).size(), 6u);
}

struct TRefusalCase {
  std::string Name;
  std::string Destination;  // {DIR} is the scratch directory
  std::string Reason;
  bool AtOpen;  // refused at Open, otherwise at Commit
};

void PrintTo(const TRefusalCase& c, std::ostream* out) { *out << c.Name; }

class AtomicFileRefusal : public ::testing::TestWithParam<TRefusalCase> {};

TEST_P(AtomicFileRefusal, SaysWhyAndCreatesNothing) {
  TScratchDir dir;
  testing::fs::create_directories(dir / "sub.csv");
  const std::string destination = testing::InDir(GetParam().Destination, dir.Path());
  TAtomicFile file(destination);
  const bool opened = file.Open();
  EXPECT_EQ(opened, !GetParam().AtOpen);
  if (opened) {
    file.Stream() << std::string(100000, 'x');
    EXPECT_FALSE(file.Commit());
  }
  EXPECT_NE(file.Error().find(GetParam().Reason), std::string::npos) << file.Error();
  EXPECT_NE(file.Error().find(destination), std::string::npos) << file.Error();
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"sub.csv"});
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, AtomicFileRefusal,
    ::testing::Values(TRefusalCase{"Directory", "{DIR}/sub.csv", "Is a directory", true},
                      TRefusalCase{"MissingDirectory", "{DIR}/none/f.csv", "No such file", true},
                      TRefusalCase{"UnderAFile", "{DIR}/sub.csv/../sub.csv/x/y", "No such file", true},
                      TRefusalCase{"FullDevice", "/dev/full", "No space left", false}),
    [](const auto& info) { return info.param.Name; });

TEST(AtomicFile, WritesStraightIntoADevice) {
  TAtomicFile file("/dev/null");
  ASSERT_TRUE(file.Open()) << file.Error();
  file.Stream() << "anything";
  EXPECT_TRUE(file.Commit()) << file.Error();
  EXPECT_TRUE(testing::fs::is_character_file("/dev/null"));
}

TEST(AtomicFile, APublishedFileGrowsUnderItsNameAndIsKeptOrCommitted) {
  TScratchDir dir;
  Write(dir / "r.csv", "old");
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "keep");
    TAtomicFile file((dir / "r.csv").string());
    ASSERT_TRUE(file.Open()) << file.Error();
    file.Stream() << "header\n";
    ASSERT_TRUE(file.Sync());
    ASSERT_TRUE(file.Publish((dir / "r.csv.partial").string()));
    file.Stream() << "row\n";
    file.Stream().flush();
    EXPECT_EQ(ReadFile(dir / "r.csv.partial"), "header\nrow\n");
    if (commit) {
      ASSERT_TRUE(file.Commit()) << file.Error();
      EXPECT_EQ(ReadFile(dir / "r.csv"), "header\nrow\n");
      EXPECT_EQ(Entries(dir), std::vector<std::string>{"r.csv"});
    } else {
      ASSERT_TRUE(file.Keep()) << file.Error();
      EXPECT_EQ(ReadFile(dir / "r.csv"), "old");
      EXPECT_EQ(ReadFile(dir / "r.csv.partial"), "header\nrow\n");
      testing::fs::remove(dir / "r.csv.partial");
    }
  }
}

}  // namespace
}  // namespace torvella::sim
