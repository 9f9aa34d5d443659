/*
 * Holds a run's output streams open until they are committed or aborted as a group, and finds
 * paths that would overwrite one another. OutputPaths flattens a request into labelled paths;
 * CheckOutputPaths compares such a list pair by pair, and CheckInputPaths holds a sweep's list
 * against its design file. Both checks go through SameFile, which compares resolved spellings
 * first and then what the file system says. An empty path is an output nobody asked for and "-" is
 * a standard stream, so both checks pass over them.
 */
#include "outputs.h"

#include <sys/stat.h>

#include <filesystem>
#include <iostream>

#include "provenance.h"
#include "results_target.h"
#include "request.h"

namespace torvella::lab {

namespace fs = std::filesystem;

std::ostream* TOutputs::Open(const std::string& name) {
  if (name == "-") {
    toStdout_ = true;
    return &std::cout;
  }
  // Held by pointer, so the stream handed to the caller stays put when files_ grows; it lives
  // until Close or Discard clears the list.
  auto file = std::make_unique<TAtomicFile>(name);
  if (!file->Open(stopAsked_)) {
    error_ = file->Error();
    return nullptr;
  }
  // A file that failed to open never gets here, so Close and Discard meet opened files only.
  files_.push_back(std::move(file));
  return &files_.back()->Stream();
}

bool TOutputs::Close() {
  std::vector<TAtomicFile*> files;
  for (auto& f : files_) files.push_back(f.get());
  CommitAll(files, error_);
  files_.clear();
  // Comes after CommitAll, so a failed flush is reported but takes back no file already in place.
  // An earlier error message is kept.
  if (toStdout_) {
    std::cout.flush();
    if (!std::cout && error_.empty()) error_ = "writing to standard output failed";
  }
  return error_.empty();
}

// Text already sent to standard output cannot be withdrawn; this covers the files alone.
void TOutputs::Discard() {
  for (auto& f : files_) f->Abort();
  files_.clear();
}

std::vector<TOutputPath> OutputPaths(const TRunRequest& o, const TNaming& names) {
  using E = EInput;
  std::vector<TOutputPath> paths = {
      {names.Name(E::kCsv), o.CsvFile, false, "", ""},
      {names.Name(E::kAgentsOut), o.AgentsFile, false, "", ""},
      {names.Name(E::kChemicalOut), o.ChemicalFile, false, "", ""},
      {names.Name(E::kPng), o.PngFile, false, "", ""},
      {names.Name(E::kFrames), o.FramesDir, true, "frame-", ".png"},
      {names.Name(E::kVideo), o.VideoFile, false, "", ""},
      {names.Name(E::kTrailsOut), o.TrailsFile, false, "", ""},
      {names.Name(E::kSummary), o.SummaryFile, false, "", ""},
      {names.Name(E::kTracks), o.TracksFile, false, "", ""},
  };
  // No option names this file, yet it is written too, so it has to take part in the collision
  // check.
  if (const std::string meta = ProvenancePath(o.SummaryFile); !meta.empty())
    paths.push_back({names.Name(E::kSummary) + " (its .meta.json)", meta, false, "", ""});
  return paths;
}

std::vector<TOutputPath> OutputPaths(const TSweepRequest& o, const TNaming& names) {
  // A sweep writes none of its runs' single-run files.
  const std::string results = names.Name(EInput::kResults);
  std::vector<TOutputPath> paths = {{results, o.ResultsFile, false, "", ""}};
  if (const std::string meta = ProvenancePath(o.ResultsFile); !meta.empty())
    paths.push_back({results + " (its .meta.json)", meta, false, "", ""});
  paths.push_back({names.Name(EInput::kSeriesDir), o.SeriesDir, true, "run-", ".csv"});
  paths.push_back({names.Name(EInput::kKeepDir), o.KeepDir, true, "run-", ".png"});
  return paths;
}

namespace {

// One spelling for every name of a place: links followed, "." and ".."
// resolved, relative names made absolute.
std::string Place(const std::string& path) {
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist yet, as is usual for an output.
  fs::path p = fs::weakly_canonical(fs::absolute(FollowLinks(path), ec), ec);
  if (ec) return path;
  p = p.lexically_normal();
  if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();  // "dir/" is "dir"
  return p.string();
}

bool SameFile(const std::string& a, const std::string& b) {
  if (Place(a) == Place(b)) return true;
  // Hard links to one file, or other names the text cannot tell apart.
  struct stat sa {}, sb {};
  // An inode number is unique only within its device, so both must match. A file that does not
  // exist yet fails stat and counts as different.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// With "run-" and ".csv", "run-12.csv" matches and "run-.csv" does not. The size test demands at
// least one character between the two and keeps the subtractions below from wrapping.
bool IsNumbered(const std::string& name, const std::string& prefix, const std::string& suffix) {
  if (name.size() <= prefix.size() + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

}  // namespace

std::optional<std::string> CheckOutputPaths(const std::vector<TOutputPath>& paths) {
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const TOutputPath& a = paths[i];
    if (a.Path.empty() || a.Path == "-") continue;
    // Each pair comes up once, which is why the directory test below tries it both ways round.
    for (std::size_t j = i + 1; j < paths.size(); ++j) {
      const TOutputPath& b = paths[j];
      if (b.Path.empty() || b.Path == "-") continue;
      if (SameFile(a.Path, b.Path))
        return a.Option + " and " + b.Option + " both write '" + a.Path + "'" +
               (a.Path == b.Path ? "" : " (as '" + b.Path + "')") + "; give each output a path of its own";
      // A file among the ones a directory output writes.
      for (const auto& [dir, file] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        if (!dir->Directory || file->Directory) continue;
        const fs::path f = Place(file->Path);
        // Looks at direct children only: with frames in "out", "out/frame-7.png" is refused while
        // "out/final.png" passes.
        if (f.parent_path() == fs::path(Place(dir->Path)) &&
            IsNumbered(f.filename().string(), dir->Prefix, dir->Suffix))
          return file->Option + " '" + file->Path + "' is one of the files " + dir->Option + " '" + dir->Path +
                 "' will hold; give it another name";
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> CheckInputPaths(const TSweepRequest& o, const TNaming& names) {
  const std::vector<std::pair<std::string, std::string>> inputs = {{names.Name(EInput::kDesign), o.DesignFile}};
  for (const auto& [option, input] : inputs) {
    if (input.empty() || input == "-") continue;
    for (const TOutputPath& out : OutputPaths(o, names)) {
      if (out.Path.empty() || out.Path == "-" || out.Directory) continue;
      if (SameFile(input, out.Path))
        return out.Option + " would overwrite the file " + option + " reads ('" + input + "'" +
               (input == out.Path ? "" : ", as '" + out.Path + "'") + "); give it another name";
    }
  }
  return std::nullopt;
}

}  // namespace torvella::lab
