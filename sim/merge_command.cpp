/*
 * Carries out the merge command: it walks the arguments, reads each results file into memory,
 * merges the texts and writes the outcome to standard output or to the --out file. Anything
 * refused before output begins returns 2, a failed write returns 1 and success returns 0, so a
 * script can tell bad input from a failed write.
 */
#include "merge_command.h"

#include "cli/arguments.h"
#include "lab/merge.h"
#include "lab/results.h"
#include "messages.h"

namespace torvella::sim {

using namespace lab;
using cli::EArgumentKind;

namespace {

int Refuse(std::ostream& err, const std::string& why) {
  Say(err, why, "torvella-sim merge: ");
  return 2;
}

}  // namespace

int RunMerge(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string usage = "usage: torvella-sim merge [--out FILE] RESULTS...";
  std::string outFile;
  std::vector<std::string> inputs;
  bool outGiven = false;
  const auto kind = [](const std::string& name) {
    return name == "--out" || name == "-o" ? EArgumentKind::kValued : EArgumentKind::kUnknown;
  };
  // The value is dereferenced untested because kind reports no option here as a flag.
  const auto take = [&](const std::string& name, const std::string* value) -> std::optional<std::string> {
    if (outGiven) return GivenTwice("--out");
    if (value->empty()) return name + " needs a file name";
    outGiven = true;
    outFile = *value;
    return std::nullopt;
  };
  const auto input = [&](const std::string& file) -> std::optional<std::string> {
    inputs.push_back(file);
    return std::nullopt;
  };
  if (auto why = cli::WalkArguments(args, kind, take, input)) return Refuse(err, *why + "; " + usage);
  if (inputs.empty()) return Refuse(err, "no results files given; " + usage);

  std::vector<TResultsText> texts;
  for (const auto& path : inputs) {
    std::string text;
    if (auto why = ReadResultsText(path, text)) return Refuse(err, *why);
    texts.push_back({path, std::move(text)});
  }
  std::string merged;
  if (auto why = MergeResults(texts, merged)) return Refuse(err, *why);
  texts.clear();

  // An empty outFile can only mean that --out was not given, since take refuses an empty name.
  if (outFile.empty() || outFile == "-") {
    out << merged;
    out.flush();
    // Buffered text may fail only when flushed, so the stream is tested after the flush.
    if (!out) {
      Say(err, "writing the merged results to standard output failed", "torvella-sim merge: ");
      return 1;
    }
    return 0;
  }
  TOrigin origin;
  // The recorded command line gets its subcommand back, since args holds only what follows it.
  origin.Arguments = {"merge"};
  origin.Arguments.insert(origin.Arguments.end(), args.begin(), args.end());
  if (auto error = WriteMerged(outFile, merged, origin, inputs)) {
    Say(err, *error, "torvella-sim merge: ");
    return 1;
  }
  return 0;
}

}  // namespace torvella::sim
