#include "merge_command.h"

#include "lab/merge.h"
#include "lab/results.h"
#include "messages.h"

namespace torvella::sim {

using namespace lab;

namespace {

int Refuse(std::ostream& err, const std::string& why) {
  Say(err, why, "torvella-sim merge: ");
  return 2;
}

}  // namespace

int RunMerge(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string outFile;
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--out" || a == "-o") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return Refuse(err, a + " needs a file name");
      outFile = args[++i];
    } else if (a.rfind("--out=", 0) == 0 && a.size() > 6) {
      outFile = a.substr(6);
    } else if (a.rfind("-", 0) == 0 && a != "-") {
      return Refuse(err, "unknown option '" + a + "'; usage: torvella-sim merge [--out FILE] RESULTS...");
    } else {
      inputs.push_back(a);
    }
  }
  if (inputs.empty()) return Refuse(err, "no results files given; usage: torvella-sim merge [--out FILE] RESULTS...");

  std::vector<TResultsText> texts;
  for (const auto& path : inputs) {
    std::string text;
    if (auto why = ReadResultsText(path, text)) return Refuse(err, *why);
    texts.push_back({path, std::move(text)});
  }
  std::string merged;
  if (auto why = MergeResults(texts, merged)) return Refuse(err, *why);
  texts.clear();

  if (outFile.empty() || outFile == "-") {
    out << merged;
    out.flush();
    if (!out) {
      Say(err, "writing the merged results to standard output failed", "torvella-sim merge: ");
      return 1;
    }
    return 0;
  }
  std::vector<std::string> command = {"merge"};
  command.insert(command.end(), args.begin(), args.end());
  if (auto error = WriteMerged(outFile, merged, command, inputs)) {
    Say(err, *error, "torvella-sim merge: ");
    return 1;
  }
  return 0;
}

}  // namespace torvella::sim
