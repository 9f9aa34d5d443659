#include "merge.h"

#include <fstream>
#include <map>
#include <variant>

#include "provenance.h"
#include "results.h"

namespace torvella::sim {

namespace {

struct TSource {
  std::string Line;
  std::string File;
};

// "run 3", "runs 3 and 8", "runs 3, 8, 9 and 12 more".
std::string ListRuns(const std::vector<long long>& runs) {
  constexpr std::size_t kShown = 3;
  std::string text = runs.size() == 1 ? "run " : "runs ";
  for (std::size_t i = 0; i < runs.size() && i < kShown; ++i) {
    if (i > 0) text += (i + 1 == runs.size()) ? " and " : ", ";
    text += std::to_string(runs[i]);
  }
  if (runs.size() > kShown) text += " and " + std::to_string(runs.size() - kShown) + " more";
  return text;
}

int Refuse(std::ostream& err, const std::string& why) {
  err << "torvella-sim merge: " << why << '\n';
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

  std::map<long long, TSource> rows;
  long long total = -1;
  std::uint32_t baseSeed = 0;
  std::string totalFrom;
  for (const auto& path : inputs) {
    auto read = ReadResults(path, /*dropCutTail=*/false, /*emptyIsOk=*/false);
    if (auto* why = std::get_if<std::string>(&read)) return Refuse(err, *why);
    for (auto& row : std::get<std::vector<TResultRow>>(read)) {
      if (total < 0) {
        total = row.TotalRuns;
        baseSeed = row.BaseSeed;
        totalFrom = path;
      } else if (row.TotalRuns != total || row.BaseSeed != baseSeed) {
        return Refuse(err, "'" + path + "' and '" + totalFrom + "' come from different sweeps (" +
                               (row.TotalRuns != total ? "number of runs" : "seed") + ")");
      }
      const auto [at, fresh] = rows.emplace(row.Run, TSource{std::move(row.Line), path});
      if (!fresh) {
        const std::string other = at->second.File == path ? "" : " and '" + at->second.File + "'";
        return Refuse(err, "run " + std::to_string(row.Run) + " appears twice (in '" + path + "'" + other + ")");
      }
    }
  }
  if (total < 0) return Refuse(err, "the results files hold no runs");
  std::vector<long long> missing;
  for (long long k = 0; k < total; ++k)
    if (!rows.count(k)) missing.push_back(k);
  if (!missing.empty())
    return Refuse(err, ListRuns(missing) + " of " + std::to_string(total) + " " +
                           (missing.size() == 1 ? "is" : "are") + " missing");

  std::ofstream file;
  if (!outFile.empty() && outFile != "-") {
    file.open(outFile, std::ios::out | std::ios::trunc);
    if (!file) {
      err << "torvella-sim merge: cannot write '" << outFile << "'\n";
      return 1;
    }
  }
  std::ostream& to = file.is_open() ? file : out;
  to << ResultsHeader() << '\n';
  for (const auto& [run, source] : rows) to << source.Line << '\n';
  to.flush();
  if (file.is_open()) file.close();
  if (!to) {
    err << "torvella-sim merge: writing the merged results failed\n";
    return 1;
  }
  // The merged file says what made it, as every results file does.
  std::vector<std::string> command = {"merge"};
  command.insert(command.end(), args.begin(), args.end());
  if (auto why = WriteProvenance(outFile, {command, nullptr, nullptr, inputs})) {
    err << "torvella-sim merge: " << *why << '\n';
    return 1;
  }
  return 0;
}

}  // namespace torvella::sim
