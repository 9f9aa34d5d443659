#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "request.h"
#include "sweep_plan.h"

namespace torvella::lab {

// A short fingerprint of everything that decides a sweep's rows: the fixed
// settings, the axes or the design's rows, the repetitions, the seed, the
// steps and the run rules. Shards of one sweep share it.
std::string SweepIdentity(const TSweepPlan& plan);

// What FILE.meta.json records beside a results file: the program that
// made it and its version, the command line (or call), the date (UTC), the
// host, and the plan when there is one.
struct TProvenance {
  TOrigin Origin;
  const TSweepPlan* Plan = nullptr;
  const TRunRequest* Run = nullptr;      // the series spacing
  const TSweepRequest* Sweep = nullptr;  // the design's file, the shard
  std::vector<std::string> Inputs;       // for a merge: the files it joined
};

// The record as a document, for a caller that hands it on as values (a
// Python dict), and as the text of FILE.meta.json.
nlohmann::ordered_json ProvenanceDocument(const TProvenance& what);
std::string ProvenanceJson(const TProvenance& what);

// resultsFile + ".meta.json", or nothing for none, standard output ("-")
// or a stream: what is written to a device or a pipe goes on to a reader
// (or nowhere), and a .meta.json beside it would describe no file.
std::string ProvenancePath(const std::string& resultsFile);
// Whether writing to path goes to a device or a pipe (a FIFO, /dev/null,
// /dev/stdout when that is a pipe or a terminal) rather than into a file
// that stays: something exists there, links followed, that is neither a
// regular file nor a directory.
bool IsStream(const std::string& path);

// Writes text to path whole or not at all (see TAtomicFile). Returns the
// reason on failure.
std::optional<std::string> WriteWholeFile(const std::string& path, const std::string& text);

}  // namespace torvella::lab
