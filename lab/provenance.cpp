#include "provenance.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "atomic_file.h"
#include "model/version.h"

namespace torvella::lab {

namespace {

// Members keep the order they are set in, which is the order readers see.
using TJson = nlohmann::ordered_json;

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

// JSON holds text, not bytes, and a path or an argument may be in another
// encoding than UTF-8. Each byte that is not part of well-formed UTF-8 is
// written as the four characters \xNN, as the runner's messages show it:
// unlike U+FFFD it keeps the byte's value, and unlike a Latin-1 reading
// (U+00NN) it cannot be mistaken for a character the name really holds.
// Well-formed UTF-8 stays as it is.
std::string AsText(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      text += bytes[i];
    } else if (const std::size_t n = Utf8Length(bytes, i)) {
      text.append(bytes, i, n);
      i += n - 1;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned>(c));
      text += esc;
    }
  }
  return text;
}

// A string value of the document; every text from outside goes through it.
TJson Text(const std::string& bytes) { return AsText(bytes); }

// The layout the files have always had, which the golden outputs pin down
// byte for byte: the document and its plan one member a line, everything
// deeper (and every array) on one line, ", " and ": " between items. The
// library writes every scalar: strings escaped, numbers as given.
void Write(const TJson& value, int depth, std::string& out) {
  const auto scalar = [&](const TJson& v) {
    // The strings are valid UTF-8 by now (see AsText), so there is nothing
    // to replace; the handler only keeps a slip from throwing.
    const std::string text = v.dump(-1, ' ', false, TJson::error_handler_t::replace);
    // The files have always spelt backspace and form feed \u0008 and
    // \u000c, where the library writes \b and \f; both read the same, and
    // the old spelling keeps a file's bytes what they were. Every backslash
    // in the library's output starts an escape of two characters or a \u
    // one, so the pairs are found by walking them.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\' || i + 1 == text.size()) {
        out += text[i];
        continue;
      }
      const char e = text[++i];
      out += e == 'b' ? "\\u0008" : e == 'f' ? "\\u000c" : std::string{'\\', e};
    }
  };
  const auto newLine = [&](int level) {
    out += '\n';
    out.append(2 * static_cast<std::size_t>(level), ' ');
  };
  if (value.is_object()) {
    const bool lines = depth < 2;
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += lines ? "," : ", ";
      if (lines) newLine(depth + 1);
      first = false;
      scalar(TJson(key));
      out += ": ";
      Write(member, depth + 1, out);
    }
    if (lines) newLine(depth);
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) out += ", ";
      Write(value[i], depth + 1, out);
    }
    out += ']';
  } else {
    scalar(value);
  }
}

TJson Value(const TWrittenValue& v) {
  if (const auto* word = std::get_if<std::string>(&v)) return Text(*word);
  return std::get<long long>(v);
}

// Axes up to this many values list each; a longer one is told by its list
// items, so that its description stays small whatever its length.
constexpr long long kListedValues = 1000;

TJson Axis(const TSweepAxis& a, const TWrittenParameter& written) {
  TJson j = {{"name", Text(written.Option)}};
  if (a.Count() <= kListedValues) {
    TJson values = TJson::array();
    for (const auto& v : written.Values) values.push_back(Value(v));
    j["values"] = std::move(values);
    return j;
  }
  // "FROM:TO:STEP" as --sweep takes it, or a single value.
  TJson items = TJson::array();
  auto single = written.Values.begin();
  for (const auto& item : a.Items) {
    items.push_back(item.Count == 1 ? Value(*single++)
                                    : Text(std::to_string(item.From) + ":" +
                                           std::to_string(item.From + (item.Count - 1) * item.Step) + ":" +
                                           std::to_string(item.Step)));
  }
  j["count"] = a.Count();
  j["items"] = std::move(items);
  return j;
}

TJson Texts(const std::vector<std::string>& items) {
  TJson list = TJson::array();
  for (const auto& i : items) list.push_back(Text(i));
  return list;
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

nlohmann::ordered_json ProvenanceDocument(const TProvenance& w) {
  TJson j;
  j["program"] = Text(w.Origin.Program);
  j["version"] = Text(kVersion);
  TJson args = Texts(w.Origin.Arguments);
  args.insert(args.begin(), Text(w.Origin.Command));
  j["command_line"] = std::move(args);
  j["date"] = Text(Now());
  j["host"] = Text(Host());
  if (!w.Inputs.empty()) j["inputs"] = Texts(w.Inputs);
  if (w.Plan) {
    const TSweepPlan& p = *w.Plan;
    const TSweepPlan::TRecord record = p.Record(kListedValues);
    // The one the rows carry as sweep_id, so a file and its .meta.json agree.
    j["sweep_identity"] = Text(record.Id);
    TJson plan;
    plan["runs"] = p.RunCount();
    plan["repetitions"] = p.Repetitions();
    plan["seed"] = p.Seed();
    plan["steps"] = p.Steps();
    plan["average_from"] = p.AverageFrom();
    plan["stop_when_frozen"] = p.StopWhenFrozen();
    // Every name and value the plan's record shows, written by the table.
    const TWrittenParameters& written = record.Parameters;
    const TDesign* d = p.Design();
    TJson fixed;
    for (const auto& f : written.World) fixed[f.Column] = Value(f.Values.front());
    plan["fixed"] = std::move(fixed);
    if (d) {
      TJson design;
      design["file"] = Text(w.Sweep ? w.Sweep->DesignFile : "");
      TJson columns = TJson::array();
      for (const auto& c : written.Swept) columns.push_back(Text(c.Option));
      design["columns"] = std::move(columns);
      design["rows"] = d->Rows.size();
      plan["design"] = std::move(design);
    } else {
      TJson axes = TJson::array();
      for (std::size_t i = 0; i < written.Swept.size(); ++i) axes.push_back(Axis(p.Axes()[i], written.Swept[i]));
      plan["axes"] = std::move(axes);
    }
    if (w.Run) {
      const TShard shard = w.Sweep ? w.Sweep->Shard : TShard{};
      plan["shard"] = Text(std::to_string(shard.Index) + "/" + std::to_string(shard.Count));
      plan["record_every"] = w.Run->RecordEvery;
    }
    j["plan"] = std::move(plan);
  }
  return j;
}

std::string ProvenanceJson(const TProvenance& what) {
  std::string out;
  Write(ProvenanceDocument(what), 0, out);
  return out + "\n";
}

std::optional<std::string> WriteWholeFile(const std::string& path, const std::string& text) {
  TAtomicFile file(path);
  if (!file.Open()) return file.Error();
  file.Stream() << text;
  if (!file.Commit()) return file.Error();
  return std::nullopt;
}

}  // namespace torvella::lab
