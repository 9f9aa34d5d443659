/*
 * Builds the JSON record of how a results file was made and writes it beside that file.
 * ProvenanceJson puts the text together by hand from helpers that return finished JSON fragments,
 * and WriteProvenance chooses the path and passes the text to WriteWholeFile. The inputs and the
 * plan appear only when the caller supplies them.
 */
#include "provenance.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "atomic_file.h"
#include "model/version.h"

namespace torvella::sim {

namespace {

std::string Quote(const std::string& text) {
  std::string q = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': q += "\\\""; break;
      case '\\': q += "\\\\"; break;
      case '\n': q += "\\n"; break;
      case '\r': q += "\\r"; break;
      case '\t': q += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          q += esc;
        } else {
          q += c;
        }
    }
  }
  return q + "\"";
}

std::string List(const std::vector<std::string>& items) {
  // Items are inserted as they stand, so callers must quote strings first. No items give [].
  std::string s = "[";
  for (std::size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i];
  return s + "]";
}

std::string Values(const std::string& name, const std::vector<int>& values) {
  std::vector<std::string> texts;
  for (const int v : values) {
    const std::string t = AxisValueText(name, v);
    // A value whose text is just its number stays a JSON number; one shown by a name is quoted.
    texts.push_back(t == std::to_string(v) ? t : Quote(t));
  }
  return List(texts);
}

std::string Fixed(const TSetup& s, const TStepControls& c) {
  return "{\"threshold\": " + std::to_string(c.AngleThreshold) + ", \"wiggle\": " + std::to_string(c.Wiggle) +
         ", \"selection\": " + Quote(AxisValueText("selection", c.SelectionMode)) +
         ", \"agents\": " + std::to_string(s.AgentCount) + ", \"cell_size\": " + std::to_string(s.CellSize) +
         ", \"centres\": " + Quote(AxisValueText("centres", s.TenCentres ? 1 : 0)) +
         ", \"width\": " + std::to_string(s.Width) + ", \"height\": " + std::to_string(s.Height) + "}";
}

std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm utc{};
  // The time is taken in UTC, which the Z at the end of the format promises.
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string Host() {
  // The last byte is kept zero, because gethostname need not terminate a name it had to cut.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace

std::string SweepIdentity(const TSweepPlan& plan) {
  // The one the rows carry as sweep_id, so a file and its .meta.json agree.
  return plan.Id();
}

std::string ProvenanceJson(const TProvenance& w) {
  std::vector<std::string> args = {Quote("torvella-sim")};
  for (const auto& a : w.CommandLine) args.push_back(Quote(a));
  std::string j = "{\n";
  j += "  \"program\": \"torvella-sim\",\n";
  j += "  \"version\": " + Quote(kVersion) + ",\n";
  j += "  \"command_line\": " + List(args) + ",\n";
  j += "  \"date\": " + Quote(Now()) + ",\n";
  // No comma follows here: each optional part below brings its own in front, so the object stays
  // valid whichever parts are left out.
  j += "  \"host\": " + Quote(Host());
  if (!w.Inputs.empty()) {
    std::vector<std::string> inputs;
    for (const auto& i : w.Inputs) inputs.push_back(Quote(i));
    j += ",\n  \"inputs\": " + List(inputs);
  }
  if (w.Plan) {
    const TSweepPlan& p = *w.Plan;
    j += ",\n  \"sweep_identity\": " + Quote(SweepIdentity(p));
    j += ",\n  \"plan\": {\n";
    j += "    \"runs\": " + std::to_string(p.RunCount()) + ",\n";
    j += "    \"repetitions\": " + std::to_string(p.Repetitions()) + ",\n";
    j += "    \"seed\": " + std::to_string(p.Seed()) + ",\n";
    j += "    \"steps\": " + std::to_string(p.Steps()) + ",\n";
    // These two settings are read from run 0 and written once for the whole sweep, so the plan
    // must have at least one run.
    const TRunParams first = p.Run(0);
    j += "    \"average_from\": " + std::to_string(first.AverageFrom) + ",\n";
    j += "    \"stop_when_frozen\": " + std::to_string(first.StopWhenFrozen) + ",\n";
    j += "    \"fixed\": " + Fixed(p.Base(), p.Controls()) + ",\n";
    if (const TDesign* d = p.Design()) {
      std::vector<std::string> names;
      for (const auto& n : d->Names) names.push_back(Quote(n));
      j += "    \"design\": {\"file\": " + Quote(w.Options ? w.Options->DesignFile : "") +
           ", \"columns\": " + List(names) + ", \"rows\": " + std::to_string(d->Rows.size()) + "}";
    } else {
      std::vector<std::string> axes;
      for (const auto& a : p.Axes()) axes.push_back("{\"name\": " + Quote(a.Name) + ", \"values\": " + Values(a.Name, a.Values()) + "}");
      j += "    \"axes\": " + List(axes);
    }
    if (w.Options) {
      const TRunOptions& o = *w.Options;
      j += ",\n    \"shard\": " + Quote(std::to_string(o.Shard.Index) + "/" + std::to_string(o.Shard.Count));
      j += ",\n    \"record_every\": " + std::to_string(o.RecordEvery);
    }
    j += "\n  }";
  }
  return j + "\n}\n";
}

std::optional<std::string> WriteWholeFile(const std::string& path, const std::string& text) {
  TAtomicFile file(path);
  if (!file.Open()) return file.Error();
  file.Stream() << text;
  if (!file.Commit()) return file.Error();
  return std::nullopt;
}

std::string ProvenancePath(const std::string& resultsFile) {
  if (resultsFile.empty() || resultsFile == "-") return "";
  return resultsFile + ".meta.json";
}

std::optional<std::string> WriteProvenance(const std::string& resultsFile, const TProvenance& what) {
  // Results without a file of their own, such as those on standard output, get no record, and that
  // counts as success.
  if (ProvenancePath(resultsFile).empty()) return std::nullopt;
  return WriteWholeFile(ProvenancePath(resultsFile), ProvenanceJson(what));
}

}  // namespace torvella::sim
