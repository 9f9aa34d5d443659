#include "provenance.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "atomic_file.h"
#include "model/version.h"

namespace torvella::lab {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = at(i);
  std::size_t n = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + n > text.size() || at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return n;
}

// A JSON string. JSON holds text, not bytes: a byte that is not part of
// well-formed UTF-8 (a file name in another encoding) is written as the
// four characters \xNN, as the messages show it.
std::string Quote(const std::string& text) {
  std::string q = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      if (const std::size_t n = Utf8Length(text, i)) {
        q.append(text, i, n);
        i += n - 1;
      } else {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        q += esc;
      }
      continue;
    }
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
  std::string s = "[";
  for (std::size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i];
  return s + "]";
}

std::string Value(const std::string& name, int v) {
  const std::string t = AxisValueText(name, v);
  return t == std::to_string(v) ? t : Quote(t);
}

// Axes up to this many values list each; a longer one is told by its list
// items, so that its description stays small whatever its length.
constexpr long long kListedValues = 1000;

std::string Axis(const TSweepAxis& a) {
  std::string j = "{\"name\": " + Quote(a.Name) + ", ";
  std::vector<std::string> texts;
  if (a.Count() <= kListedValues) {
    for (const int v : a.Values()) texts.push_back(Value(a.Name, v));
    return j + "\"values\": " + List(texts) + "}";
  }
  // "FROM:TO:STEP" as --sweep takes it, or a single value.
  for (const auto& item : a.Items) {
    texts.push_back(item.Count == 1 ? Value(a.Name, static_cast<int>(item.From))
                                    : Quote(std::to_string(item.From) + ":" +
                                            std::to_string(item.From + (item.Count - 1) * item.Step) + ":" +
                                            std::to_string(item.Step)));
  }
  return j + "\"count\": " + std::to_string(a.Count()) + ", \"items\": " + List(texts) + "}";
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
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string Host() {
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
      for (const auto& a : p.Axes()) axes.push_back(Axis(a));
      j += "    \"axes\": " + List(axes);
    }
    if (w.Options) {
      const TRunRequest& o = *w.Options;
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


}  // namespace torvella::lab
