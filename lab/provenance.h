#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "request.h"
#include "sweep_plan.h"

namespace torvella::lab {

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

// Writes text to path whole or not at all (see TAtomicFile). Returns the
// reason on failure.
std::optional<std::string> WriteWholeFile(const std::string& path, const std::string& text);

}  // namespace torvella::lab
