#pragma once
// Runs the torvella-sim binary from a test, in a scratch directory of its
// own, and reads back what it wrote.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lab/split.h"

extern char** environ;

namespace torvella::sim::testing {

namespace fs = std::filesystem;

struct TProcessResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The comma-separated fields of one CSV line (no quoting in these files).
inline std::vector<std::string> Fields(const std::string& line) { return lab::Split(line, ','); }

// Test tables write {DIR} where the scratch directory goes.
inline std::string InDir(std::string text, const fs::path& dir) {
  if (const auto at = text.find("{DIR}"); at != std::string::npos) text.replace(at, 5, dir.string());
  return text;
}
inline std::vector<std::string> InDir(const std::vector<std::string>& args, const fs::path& dir) {
  std::vector<std::string> out;
  for (const std::string& a : args) out.push_back(InDir(a, dir));
  return out;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A results file without its last column (wall seconds), the one part of a
// row that may differ between two runs of the same sweep.
inline std::string WithoutWallSeconds(const std::string& results) {
  std::string out;
  for (const auto& line : Lines(results)) out += line.substr(0, line.rfind(',')) + "\n";
  return out;
}

// A fresh directory, removed with everything in it at the end.
class TScratchDir {
 public:
  TScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "torvella-sim-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  // Every entry in the directory, recursively, as paths relative to it.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(path_)) names.push_back(fs::relative(e.path(), path_));
    return names;
  }

 private:
  fs::path path_;
};

// Waits until the file holds at least `lines` lines; false on time-out.
inline bool WaitForLines(const fs::path& file, std::size_t lines,
                         std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (Lines(ReadFile(file)).size() < lines) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The temporaries and kept old files a write leaves in the directory
// (none, once it has ended).
inline std::vector<std::string> Temporaries(const TScratchDir& dir) {
  std::vector<std::string> found;
  for (const auto& e : dir.Entries())
    if (e.find(".tmp-") != std::string::npos || e.find(".old-") != std::string::npos) found.push_back(e);
  return found;
}

// Starts a program with its standard output and error going to files;
// returns its process id.
inline pid_t StartCommand(std::vector<std::string> all, const fs::path& outFile, const fs::path& errFile) {
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Starts the binary with its standard output and error going to files;
// returns its process id.
inline pid_t StartSim(const std::vector<std::string>& args, const fs::path& outFile, const fs::path& errFile) {
  std::vector<std::string> all{TORVELLA_SIM_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  return StartCommand(std::move(all), outFile, errFile);
}

inline int WaitSim(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

// Runs the binary to its end. Its standard output and error are kept in a
// directory of their own, so they never show up among the files it wrote.
// A limit runs it under "ulimit LIMIT": "-f 8" lets no file grow beyond
// 8 blocks of 512 bytes, as on a full disk; "-v 2000000" gives it 2 GB of
// address space, so that big worlds and many threads fail to fit.
inline TProcessResult RunSim(const std::vector<std::string>& args, const std::string& limit = "") {
  TScratchDir io;
  TProcessResult r;
  std::vector<std::string> all;
  if (!limit.empty()) all = {"/bin/sh", "-c", "ulimit " + limit + " && exec \"$@\"", "sh"};
  all.push_back(TORVELLA_SIM_BINARY);
  all.insert(all.end(), args.begin(), args.end());
  r.ExitCode = WaitSim(StartCommand(std::move(all), io / "out", io / "err"));
  r.Out = ReadFile(io / "out");
  r.Err = ReadFile(io / "err");
  return r;
}

}  // namespace torvella::sim::testing
