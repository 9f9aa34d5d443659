// Replacing a file whole or not at all.
#include "lab/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Replaced by name: whatever was planted at the destination gives way to
// the new file, and nothing it leads to is opened or written.
TEST(AtomicFile, ReplacedByNameNothingAtTheNameIsFollowed) {
  TScratchDir dir;
  Write(dir / "victim", "mine");
  testing::fs::create_symlink("victim", dir / "link.png");
  testing::fs::create_symlink("planted", dir / "dangling.png");
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  TReplaceRules byName;
  byName.ReplaceTheName = true;
  for (const char* name : {"link.png", "dangling.png", "pipe.png"}) {
    TAtomicFile file((dir / name).string(), byName);
    // A pipe without a reader would hold up an Open that wrote into it.
    ASSERT_TRUE(file.Open([] { return true; })) << name << ": " << file.Error();
    file.Stream() << name;
    ASSERT_TRUE(file.Commit()) << name << ": " << file.Error();
    EXPECT_TRUE(testing::fs::is_regular_file(testing::fs::symlink_status(dir / name))) << name;
    EXPECT_EQ(ReadFile(dir / name), name);
  }
  EXPECT_EQ(ReadFile(dir / "victim"), "mine");
  EXPECT_FALSE(testing::fs::exists(dir / "planted"));
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"dangling.png", "link.png", "pipe.png", "victim"}));
}

// A writer that picks a file's kind by its name (ffmpeg) sees the kind in
// the temporary's name, even where the name is cut to fit.
TEST(AtomicFile, ATemporaryEndsInTheSuffixAsked) {
  TScratchDir dir;
  TReplaceRules rules;
  rules.TemporarySuffix = ".gif";
  for (const std::string& name : {std::string("run.gif"), std::string(250, 'v') + ".gif"}) {
    TAtomicFile file((dir / name).string(), rules);
    ASSERT_TRUE(file.Open()) << file.Error();
    const std::string temporary = testing::fs::path(file.Temporary()).filename().string();
    EXPECT_EQ(temporary.front(), '.');
    EXPECT_NE(temporary.find(".tmp-"), std::string::npos) << temporary;
    EXPECT_EQ(temporary.substr(temporary.size() - 4), ".gif") << temporary;
    file.Stream() << "new";
    ASSERT_TRUE(file.Commit()) << file.Error();
    EXPECT_EQ(ReadFile(dir / name), "new");
  }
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

// A published file holds rows that exist nowhere else; a commit that fails
// must leave them under the published name. Each case publishes r.csv as
// r.csv.partial with a header and a row, beside a .meta.json, and fails
// the commit its own way.
struct TPublishedFailureCase {
  std::string Name;
  // Commits, returning the error (empty: it succeeded).
  std::function<std::string(TAtomicFile& rows, TAtomicFile& meta, const TScratchDir& dir)> Commit;
  std::string Error;       // what the error says
  std::string OldResults;  // what r.csv holds afterwards; empty: not looked at
};

void PrintTo(const TPublishedFailureCase& c, std::ostream* out) { *out << c.Name; }

class PublishedFailure : public ::testing::TestWithParam<TPublishedFailureCase> {};

TEST_P(PublishedFailure, KeepsThePublishedRows) {
  TScratchDir dir;
  Write(dir / "r.csv", "old");
  {
    TAtomicFile rows((dir / "r.csv").string()), meta((dir / "r.csv.meta.json").string());
    ASSERT_TRUE(rows.Open() && meta.Open());
    rows.Stream() << "header\n";
    ASSERT_TRUE(rows.Sync());
    ASSERT_TRUE(rows.Publish((dir / "r.csv.partial").string()));
    rows.Stream() << "row\n";
    rows.Stream().flush();
    const std::string error = GetParam().Commit(rows, meta, dir);
    EXPECT_NE(error.find(GetParam().Error), std::string::npos) << "'" << error << "'";
  }
  EXPECT_EQ(ReadFile(dir / "r.csv.partial"), "header\nrow\n");
  if (!GetParam().OldResults.empty()) {
    EXPECT_EQ(ReadFile(dir / "r.csv"), GetParam().OldResults);
  }
  for (const auto& e : dir.Entries()) EXPECT_EQ(e.find(".tmp-"), std::string::npos) << e;
}

// Commits both in a child process whose files may not grow beyond 1 KiB,
// so that only the large .meta.json fails to be written; the child's exit
// status tells the outcome.
std::string CommitWithAFileSizeLimit(TAtomicFile& rows, TAtomicFile& meta) {
  meta.Stream() << std::string(8192, 'm');
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit {1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool ok = CommitAll({&rows, &meta}, error);
    ::_exit(ok ? 0 : error.find("File too large") != std::string::npos ? 1 : 2);
  }
  int status = 0;
  const bool ended = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status);
  // The files were the child's to keep or remove; the parent only closes
  // its copies.
  meta.Abort();
  rows.Keep();
  if (!ended) return "the child did not end";
  return WEXITSTATUS(status) == 0 ? "" : WEXITSTATUS(status) == 1 ? "File too large" : "another failure";
}

INSTANTIATE_TEST_SUITE_P(
    Commits, PublishedFailure,
    ::testing::Values(
        TPublishedFailureCase{"FinalNameIsAFolder",
                              [](TAtomicFile& rows, TAtomicFile&, const TScratchDir& dir) {
                                testing::fs::remove(dir / "r.csv");
                                testing::fs::create_directories(dir / "r.csv" / "inside");
                                return rows.Commit() ? std::string() : rows.Error();
                              },
                              "cannot replace", ""},
        TPublishedFailureCase{"ProvenanceTooLarge",
                              [](TAtomicFile& rows, TAtomicFile& meta, const TScratchDir&) {
                                return CommitWithAFileSizeLimit(rows, meta);
                              },
                              "File too large", "old"},
        TPublishedFailureCase{"ProvenanceCannotTakeItsName",
                              [](TAtomicFile& rows, TAtomicFile& meta, const TScratchDir& dir) {
                                testing::fs::create_directories(dir / "r.csv.meta.json" / "inside");
                                std::string error;
                                return CommitAll({&rows, &meta}, error) ? std::string() : error;
                              },
                              "cannot replace", "old"}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace torvella::sim
