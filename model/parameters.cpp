#include "parameters.h"

#include <charconv>

namespace torvella {

const std::vector<TParameter>& Parameters() {
  using E = EParameter;
  static const std::vector<TParameter> table = [] {
    std::vector<TParameter> t;
    auto add = [&t](TParameter p) { t.push_back(std::move(p)); };
    add({E::kThreshold, "threshold", "threshold", "T", "angle threshold in degrees", 0, kMaxAngle, {}, nullptr,
         nullptr, true, nullptr, &TStepControls::AngleThreshold});
    add({E::kWiggle, "wiggle", "wiggle", "W", "wiggle threshold in degrees", 0, kMaxAngle, {}, nullptr, nullptr, true,
         nullptr, &TStepControls::Wiggle});
    add({E::kAgents, "agents", "agents", "N", "number of agents", kUnbounded, kMaxAgents, {},
         "; 0 or less gives none", " (0 or less gives no agents)", true, &TSetup::AgentCount});
    add({E::kCellSize, "cell-size", "cell_size", "N", "cell side in pixels", kMinCellSize, kMaxCellSize, {}, nullptr,
         nullptr, true, &TSetup::CellSize});
    add({E::kSelection, "selection", "selection", nullptr, "how a sensed cell is chosen", 0, 0,
         {{"roulette", kRouletteWheel}, {"hill", kHillClimbing}}, nullptr, nullptr, true, nullptr,
         &TStepControls::SelectionMode});
    add({E::kCentres, "centres", "centres", nullptr, "ten random centre cells or one in the middle", 0, 0,
         {{"ten", 1}, {"one", 0}}, nullptr, nullptr, true, nullptr, nullptr, &TSetup::TenCentres});
    add({E::kWidth, "width", "width", "W", "drawing width in pixels", 1, kMaxDrawingSize, {}, nullptr, nullptr, false,
         &TSetup::Width});
    add({E::kHeight, "height", "height", "H", "drawing height in pixels", 1, kMaxDrawingSize, {}, nullptr, nullptr,
         false, &TSetup::Height});
    add({E::kSeed, "seed", "seed", "S", "generator seed", 0, kMaxSeed, {}, nullptr, nullptr, false});
    return t;
  }();
  return table;
}

const TParameter& Parameter(EParameter id) {
  for (const auto& p : Parameters())
    if (p.Id == id) return p;
  return Parameters().front();  // every id is in the table
}

const TParameter* FindParameter(std::string_view name, bool byColumn) {
  for (const auto& p : Parameters())
    if (name == p.Option || (byColumn && name == p.Column)) return &p;
  return nullptr;
}

const std::vector<const TParameter*>& WorldColumns() {
  using E = EParameter;
  static const std::vector<const TParameter*> columns = [] {
    std::vector<const TParameter*> c;
    for (const auto id : {E::kThreshold, E::kWiggle, E::kSelection, E::kAgents, E::kCellSize, E::kCentres, E::kWidth,
                          E::kHeight})
      c.push_back(&Parameter(id));
    return c;
  }();
  return columns;
}

std::string Accepts(const TParameter& p, bool withNote) {
  if (!p.Words.empty()) {
    std::string words;
    for (const auto& w : p.Words) {
      if (!words.empty()) words += " or ";
      words += w.Text;
    }
    return words;
  }
  if (p.Low == kUnbounded)
    return "a whole number of at most " + std::to_string(p.High) + (withNote && p.AcceptsNote ? p.AcceptsNote : "");
  return "a whole number from " + std::to_string(p.Low) + " to " + std::to_string(p.High);
}

std::optional<long long> ParseParameter(const TParameter& p, const std::string& text) {
  if (p.Words.empty()) return ParseWhole(text, p.Low, p.High);
  for (const auto& w : p.Words)
    if (text == w.Text) return w.Value;
  return std::nullopt;
}

bool InRange(const TParameter& p, long long value) {
  if (p.Words.empty()) return value >= p.Low && value <= p.High;
  for (const auto& w : p.Words)
    if (value == w.Value) return true;
  return false;
}

std::string RefusedValue(std::string_view option, const std::string& text, const std::string& accepts) {
  return std::string(option) + ": '" + text + "' is not accepted; it takes " + accepts;
}

std::string GivenTwice(std::string_view option) { return std::string(option) + " is given twice"; }

std::string RefusedValue(const TParameter& p, const std::string& text) {
  return RefusedValue("--" + std::string(p.Option), text, Accepts(p));
}

std::string ParameterText(const TParameter& p, long long value) {
  for (const auto& w : p.Words)
    if (w.Value == value) return w.Text;
  return std::to_string(value);
}

int ParameterValue(const TParameter& p, const TSetup& setup, const TStepControls& controls) {
  if (p.SetupField) return setup.*p.SetupField;
  if (p.ControlsField) return controls.*p.ControlsField;
  if (p.SetupFlag) return setup.*p.SetupFlag ? 1 : 0;
  return 0;
}

void SetParameter(const TParameter& p, int value, TSetup& setup, TStepControls& controls) {
  if (p.SetupField) setup.*p.SetupField = value;
  else if (p.ControlsField) controls.*p.ControlsField = value;
  else if (p.SetupFlag) setup.*p.SetupFlag = value != 0;
}

std::string HelpLine(std::string_view option, std::string_view metavar, std::string_view description) {
  constexpr std::size_t kDescriptionColumn = 23;
  std::string line = "  --" + std::string(option) + " " + std::string(metavar);
  line += line.size() + 1 < kDescriptionColumn ? std::string(kDescriptionColumn - line.size(), ' ') : "   ";
  return line + std::string(description);
}

std::string HelpLine(const TParameter& p, std::string_view instead) {
  std::string metavar;
  std::string description = p.What;
  if (!p.Words.empty()) {
    for (const auto& w : p.Words) {
      if (!metavar.empty()) metavar += '|';
      metavar += w.Text;
    }
  } else {
    metavar = p.Metavar;
    description += ", ";
    description += p.Low == kUnbounded ? "at most " + std::to_string(p.High) + (p.HelpNote ? p.HelpNote : "")
                                       : std::to_string(p.Low) + ".." + std::to_string(p.High);
  }
  if (!instead.empty()) {
    description += instead;
  } else if (p.Id == EParameter::kSeed) {
    description += " (default: the clock)";
  } else {
    description += " (default " + ParameterText(p, ParameterValue(p, TSetup{}, TStepControls{})) + ")";
  }
  return HelpLine(p.Option, metavar, description);
}

std::optional<long long> ParseWhole(const std::string& text, long long low, long long high) {
  long long v = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // One sign at most: "+5" is 5, "+-5" is no number.
  if (first != last && *first == '+') {
    ++first;
    if (first != last && *first == '-') return std::nullopt;
  }
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  if (v < low || v > high) return std::nullopt;
  return v;
}

std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> WalkArguments(
    const std::vector<std::string>& args, const std::function<EArgumentKind(const std::string&)>& kind,
    const std::function<std::optional<std::string>(const std::string& name, const std::string* value)>& take,
    const std::function<std::optional<std::string>(const std::string& operand)>& operand) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    if (operand && (name == "-" || name.rfind('-', 0) != 0)) {
      if (auto why = operand(name)) return why;
      continue;
    }
    // A flag is taken as written; "--flag=x" is no flag.
    if (kind(name) == EArgumentKind::kFlag) {
      if (auto why = take(name, nullptr)) return why;
      continue;
    }
    std::optional<std::string> value;
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (kind(name) != EArgumentKind::kValued) return "unknown option '" + name + "' (see --help)";
    if (!value) {
      if (i + 1 >= args.size()) return name + " needs a value";
      // "--png --csv" is an option left without its value, not a file
      // named --csv; such a name can still be given as --png=--csv.
      if (args[i + 1].rfind("--", 0) == 0 && args[i + 1].size() > 2)
        return name + " needs a value, and '" + args[i + 1] + "' is an option" +
               (name.rfind("--", 0) == 0 ? " (" + name + "=" + args[i + 1] + " takes it as the value)" : "");
      value = args[++i];
    }
    if (auto why = take(name, &*value)) return why;
  }
  return std::nullopt;
}

}  // namespace torvella
