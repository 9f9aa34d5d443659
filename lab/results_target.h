#pragma once
#include <string>

namespace torvella::lab {

// Where a sweep's rows go, looked at once before anything is written, so
// that every choice made from it (a partial file or none, a .meta.json or
// none, whether a resume can read the rows back) rests on one look at the
// same file.
struct TResultsTarget {
  std::string Path;       // as given
  bool ToStdout = false;  // "-"
  bool ToFile = false;    // neither standard output nor the caller's stream
  // A device or a pipe (a FIFO, /dev/null, /dev/stdout when that is a pipe
  // or a terminal): what is written there goes on to a reader, or nowhere,
  // and cannot be read back.
  bool Stream = false;
  // FILE.partial beside the file the links lead to, where the rows are
  // kept while the sweep works; none when something other than a regular
  // file stands there, which is written straight.
  std::string Partial;
  // FILE.meta.json; none for standard output or a stream, where it would
  // describe no file.
  std::string Meta;
};

// The target of `path`; toCaller: the rows go to a stream the caller
// holds, and path names no file.
TResultsTarget ResolveResults(const std::string& path, bool toCaller = false);

// resultsFile + ".meta.json", or nothing for none, standard output ("-")
// or a stream.
std::string ProvenancePath(const std::string& resultsFile);

}  // namespace torvella::lab
