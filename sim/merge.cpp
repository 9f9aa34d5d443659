/*
 * Joins the results files of one sweep in two stages. RunMerge reads the arguments and loads each
 * input whole, then MergeResults parses the texts, checks that they agree and cover the sweep, and
 * builds the joined text in memory. Output is opened only after that, so --out may name one of the
 * inputs.
 */
#include "merge.h"

#include <algorithm>
#include <map>
#include <variant>

#include "atomic_file.h"
#include "messages.h"
#include "provenance.h"
#include "results.h"

namespace torvella::sim {

namespace {

// The file name is kept beside the row's text so that a duplicate can be reported with the place
// it was first seen.
struct TSource {
  std::string Line;
  std::string File;
};

// Status 2 stands for bad arguments or inputs that cannot be read or merged; a failed write
// returns 1 instead.
int Refuse(std::ostream& err, const std::string& why) {
  Say(err, why, "torvella-sim merge: ");
  return 2;
}

}  // namespace

std::optional<std::string> MergeResults(const std::vector<TResultsText>& inputs, std::string& merged) {
  // Keyed by run index, so the rows come out in run order whatever order the files were given in.
  std::map<long long, TSource> rows;
  const TResultRow* first = nullptr;
  std::string firstFrom;
  // Keeps the parsed rows until the function returns, because first points at one of them.
  std::vector<std::vector<TResultRow>> read;
  read.reserve(inputs.size());
  for (const auto& input : inputs) {
    auto parsed = ParseResults(input.Text, input.Name, /*dropCutTail=*/false, /*emptyIsOk=*/false);
    if (auto* why = std::get_if<std::string>(&parsed)) return *why;
    read.push_back(std::move(std::get<std::vector<TResultRow>>(parsed)));
    for (auto& row : read.back()) {
      if (!first) {
        first = &row;
        firstFrom = input.Name;
      } else if (row.SweepId != first->SweepId || row.TotalRuns != first->TotalRuns ||
                 row.BaseSeed != first->BaseSeed) {
        const std::string what = row.SweepId != first->SweepId ? "sweep_id " + row.SweepId + " and " + first->SweepId
                                 : row.TotalRuns != first->TotalRuns ? "number of runs"
                                                                     : "seed";
        return "'" + input.Name + "' and '" + firstFrom + "' come from different sweeps (" + what + ")";
      }
      // An insert on a run already present changes nothing and yields the earlier entry, whose
      // File then names the other place.
      const auto [at, fresh] = rows.emplace(row.Run, TSource{row.Line, input.Name});
      if (!fresh) {
        const std::string other = at->second.File == input.Name ? "" : " and '" + at->second.File + "'";
        return "run " + std::to_string(row.Run) + " appears twice (in '" + input.Name + "'" + other + ")";
      }
    }
  }
  if (!first) return std::string("the results files hold no runs");
  const long long total = first->TotalRuns;
  std::vector<long long> missing;
  // Stops at the fourth gap, since at most three are named. The full number comes from the row
  // count below, which relies on each run index lying between 0 and total - 1.
  for (long long k = 0; k < total && missing.size() <= 3; ++k)
    if (!rows.count(k)) missing.push_back(k);
  if (!missing.empty()) {
    long long count = total - static_cast<long long>(rows.size());
    // Named: the first three; the rest counted.
    std::vector<long long> shown(missing.begin(), missing.begin() + std::min<std::size_t>(missing.size(), 3));
    std::string text = count == 1 ? "run " : "runs ";
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // With 10 runs and 2 and 5 absent this gives "runs 2 and 5 of 10 are missing". With 2, 5, 7,
      // 8 and 9 absent the last separator stays a comma, because a count follows: "runs 2, 5, 7
      // and 2 more of 10 are missing".
      if (i > 0) text += (i + 1 == shown.size() && count == static_cast<long long>(shown.size())) ? " and " : ", ";
      text += std::to_string(shown[i]);
    }
    if (count > static_cast<long long>(shown.size()))
      text += " and " + std::to_string(count - static_cast<long long>(shown.size())) + " more";
    return text + " of " + std::to_string(total) + " " + (count == 1 ? "is" : "are") + " missing";
  }
  merged = ResultsHeader() + "\n";
  for (const auto& [run, source] : rows) {
    merged += source.Line;
    merged += '\n';
  }
  return std::nullopt;
}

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
    if (auto why = ReadText(path, text)) return Refuse(err, *why);
    texts.push_back({path, std::move(text)});
  }
  std::string merged;
  if (auto why = MergeResults(texts, merged)) return Refuse(err, *why);
  // merged has its own copy of the lines, so the input texts can be freed before writing.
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
  // The merged file says what made it, as every results file does; the two
  // are replaced together.
  std::vector<std::string> command = {"merge"};
  command.insert(command.end(), args.begin(), args.end());
  // If the second Open fails, the first file's temporary is removed by its destructor and neither
  // destination changes.
  TAtomicFile file(outFile);
  TAtomicFile meta(ProvenancePath(outFile));
  std::string error;
  if (!file.Open() || !meta.Open()) {
    error = file.Error().empty() ? meta.Error() : file.Error();
  } else {
    file.Stream() << merged;
    meta.Stream() << ProvenanceJson({command, nullptr, nullptr, inputs});
    CommitAll({&file, &meta}, error);
  }
  if (!error.empty()) {
    Say(err, error, "torvella-sim merge: ");
    return 1;
  }
  return 0;
}

}  // namespace torvella::sim
