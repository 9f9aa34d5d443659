/*
 * Joins the results files of one sweep into a single text and writes it beside its provenance.
 * MergeResults parses each input, holds every row against the first one seen, and files the lines
 * by run number, so the order of the inputs does not matter. Only when no run is doubled or
 * missing does it build the text, which the caller then passes to WriteMerged. Both report a
 * refusal as a returned message and success as nullopt.
 */
#include "merge.h"

#include <algorithm>
#include <map>
#include <variant>

#include "atomic_file.h"
#include "provenance.h"
#include "results_target.h"
#include "results.h"

namespace torvella::lab {

namespace {

struct TSource {
  std::string Line;
  std::string File;
};

}  // namespace

std::optional<std::string> MergeResults(const std::vector<TResultsText>& inputs, std::string& merged,
                                        std::vector<std::vector<TResultValue>>* values) {
  std::map<long long, TSource> rows;
  const TResultRow* first = nullptr;
  std::string firstFrom;
  // Holds the parsed rows until the function returns, because `first` points at one of them.
  std::vector<std::vector<TResultRow>> read;
  read.reserve(inputs.size());
  for (const auto& input : inputs) {
    auto parsed = ParseResults(input.Text, input.Name, /*dropCutTail=*/false, /*emptyIsOk=*/false);
    if (auto* why = std::get_if<std::string>(&parsed)) return *why;
    read.push_back(std::move(std::get<std::vector<TResultRow>>(parsed)));
    for (auto& row : read.back()) {
      const TRunIdentity& id = row.Identity;
      if (!first) {
        first = &row;
        firstFrom = input.Name;
      } else if (const TRunIdentity& was = first->Identity;
                 id.SweepId != was.SweepId || id.TotalRuns != was.TotalRuns || row.BaseSeed != first->BaseSeed) {
        // Names the first difference in the order of the test above, so a differing seed is named
        // only when sweep and run count agree.
        const std::string what = id.SweepId != was.SweepId     ? "sweep_id " + id.SweepId + " and " + was.SweepId
                                 : id.TotalRuns != was.TotalRuns ? "number of runs"
                                                                 : "seed";
        return "'" + input.Name + "' and '" + firstFrom + "' come from different sweeps (" + what + ")";
      }
      // emplace leaves an existing entry alone, so on a duplicate `at` still tells which file
      // brought the run first.
      const auto [at, fresh] = rows.emplace(id.Run, TSource{row.Line, input.Name});
      if (!fresh) {
        const std::string other = at->second.File == input.Name ? "" : " and '" + at->second.File + "'";
        return "run " + std::to_string(id.Run) + " appears twice (in '" + input.Name + "'" + other + ")";
      }
    }
  }
  // With no inputs the loop never runs and `first` is still null, so this must come before its
  // total is read.
  if (!first) return std::string("the results files hold no runs");
  const long long total = first->Identity.TotalRuns;
  std::vector<long long> missing;
  // Stops at the fourth gap: three are shown, and a large total need not be searched to its end.
  for (long long k = 0; k < total && missing.size() <= 3; ++k)
    if (!rows.count(k)) missing.push_back(k);
  if (!missing.empty()) {
    // Taken from the sizes, as the search may have stopped early; it relies on every run number
    // lying in 0 to total - 1.
    long long count = total - static_cast<long long>(rows.size());
    // Named: the first three; the rest counted.
    std::vector<long long> shown(missing.begin(), missing.begin() + std::min<std::size_t>(missing.size(), 3));
    std::string text = count == 1 ? "run " : "runs ";
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // With runs 2, 5 and 7 of 10 missing the text is "runs 2, 5 and 7 of 10 are missing"; with 8
      // and 9 gone too, "runs 2, 5, 7 and 2 more of 10 are missing".
      if (i > 0) text += (i + 1 == shown.size() && count == static_cast<long long>(shown.size())) ? " and " : ", ";
      text += std::to_string(shown[i]);
    }
    if (count > static_cast<long long>(shown.size()))
      text += " and " + std::to_string(count - static_cast<long long>(shown.size())) + " more";
    return text + " of " + std::to_string(total) + " " + (count == 1 ? "is" : "are") + " missing";
  }
  // The outputs are first touched here, so a refusal leaves them as they were. `merged` is
  // overwritten, while `values` is appended to.
  merged = ResultsHeader() + "\n";
  for (const auto& [run, source] : rows) {
    merged += source.Line;
    merged += '\n';
    if (values) values->push_back(RowValues(source.Line));
  }
  return std::nullopt;
}

std::optional<std::string> WriteMerged(const std::string& outFile, const std::string& merged,
                                       const TOrigin& origin, const std::vector<std::string>& inputs) {
  // The merged file says what made it, as every results file does; the two
  // are replaced together.
  TAtomicFile file(outFile);
  const std::string metaPath = ProvenancePath(outFile);  // none for a device or pipe
  TAtomicFile meta(metaPath);
  std::string error;
  // Both files are opened before anything is written, so a failure to open either one ends the
  // work before any commit.
  if (!file.Open() || (!metaPath.empty() && !meta.Open())) {
    error = file.Error().empty() ? meta.Error() : file.Error();
  } else {
    file.Stream() << merged;
    if (metaPath.empty()) {
      CommitAll({&file}, error);
    } else {
      meta.Stream() << ProvenanceJson({origin, nullptr, nullptr, nullptr, inputs});
      CommitAll({&file, &meta}, error);
    }
  }
  if (!error.empty()) return error;
  return std::nullopt;
}

}  // namespace torvella::lab
