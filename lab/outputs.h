#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "naming.h"

namespace torvella::lab {

struct TRunRequest;
struct TSweepRequest;

// The output files of one run, opened before the run starts so that a path
// that cannot be written is reported at once and not after a long run.
// Each file is written beside its destination and only replaces it when
// every one of them has been written whole (see TAtomicFile).
class TOutputs {
 public:
  // stopAsked: see TAtomicFile::Open.
  explicit TOutputs(std::function<bool()> stopAsked = {}) : stopAsked_(std::move(stopAsked)) {}
  // Opens name ("-" is standard output); returns nullptr and sets Error()
  // when it cannot be opened.
  std::ostream* Open(const std::string& name);
  // Completes every file: all are written out first and only then renamed
  // over their destinations, all or none (see CommitAll). Returns false and
  // sets Error() if anything failed.
  bool Close();
  // Drops every file written so far; the destinations stay as they were.
  void Discard();
  const std::string& Error() const { return error_; }

 private:
  std::function<bool()> stopAsked_;
  std::vector<std::unique_ptr<TAtomicFile>> files_;
  bool toStdout_ = false;
  std::string error_;
};

// A path a run writes: a file, or a directory it fills with files named
// Prefix<number>Suffix.
struct TOutputPath {
  std::string Option;  // the option or keyword that names it
  std::string Path;
  bool Directory = false;
  std::string Prefix, Suffix;
};

// Every path the options ask to write, for the check below, named as
// `names` says. A new output adds its line here.
std::vector<TOutputPath> OutputPaths(const TRunRequest& run, const TNaming& names);
std::vector<TOutputPath> OutputPaths(const TSweepRequest& sweep, const TNaming& names);

// Refuses two outputs on one file (after following links and resolving
// "." and ".."), a file output on an output directory, and a file output
// named like one an output directory will be filled with. Returns one line
// naming both options.
std::optional<std::string> CheckOutputPaths(const std::vector<TOutputPath>& paths);

// Refuses an output that would replace a file the run reads (the design).
std::optional<std::string> CheckInputPaths(const TSweepRequest& sweep, const TNaming& names);

}  // namespace torvella::lab
