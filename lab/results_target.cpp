/*
 * Sorts a results path by one stat of the file its links lead to; when that stat fails, the path
 * is treated as a regular file yet to be created.
 */
#include "results_target.h"

#include <sys/stat.h>

#include "atomic_file.h"

namespace torvella::lab {

TResultsTarget ResolveResults(const std::string& path, bool toCaller) {
  TResultsTarget t;
  t.Path = path;
  t.ToStdout = !toCaller && path == "-";
  t.ToFile = !toCaller && !t.ToStdout;
  if (!t.ToFile) return t;
  const std::string file = FollowLinks(path);
  struct stat st {};
  const bool there = ::stat(file.c_str(), &st) == 0;
  t.Stream = there && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
  // A directory gets no partial file either: opening it is refused.
  if (!there || S_ISREG(st.st_mode)) t.Partial = file + ".partial";
  // Built on the path as given, while Partial uses the link's target: out.csv linked to data/a.csv
  // gives out.csv.meta.json but data/a.csv.partial.
  if (!t.Stream && !path.empty()) t.Meta = path + ".meta.json";
  return t;
}

std::string ProvenancePath(const std::string& resultsFile) { return ResolveResults(resultsFile).Meta; }

}  // namespace torvella::lab
