/*
 * Keeps one table of the parameters and draws from it the lookups, parsing, range checks, message
 * texts and field access that callers need. An entry takes words when its Words list is filled and
 * whole numbers from Low to High otherwise, and most functions branch on that first. Text becomes
 * a number in ParseParameter, SetParameter stores the number through the entry's member pointer,
 * and ParameterValue with ParameterText brings it back out as text. The table and the column list
 * are built once, on first use, and not changed afterwards, so references and pointers into them
 * stay valid.
 */
#include "parameters.h"

#include <charconv>

namespace torvella {

namespace {

// The word that stands for the value, if the parameter takes words.
const char* WordFor(const TParameter& p, long long value) {
  // Null means that no word stands for the value, and the callers then write the number itself.
  for (const auto& w : p.Words)
    if (w.Value == value) return w.Text;
  return nullptr;
}

}  // namespace

const std::vector<TParameter>& Parameters() {
  using E = EParameter;
  static const std::vector<TParameter> table = [] {
    std::vector<TParameter> t;
    // Entries are filled by position, in the order TParameter declares its members, so a member
    // added or moved there shifts the values here. The last three are SetupField, ControlsField
    // and SetupFlag; those left out are null.
    auto add = [&t](TParameter p) { t.push_back(std::move(p)); };
    add({E::kThreshold, "threshold", "threshold", "T", "angle threshold in degrees", 0, kMaxAngle, {}, nullptr,
         nullptr, true, nullptr, &TStepControls::AngleThreshold});
    add({E::kWiggle, "wiggle", "wiggle", "W", "wiggle threshold in degrees", 0, kMaxAngle, {}, nullptr, nullptr, true,
         nullptr, &TStepControls::Wiggle});
    // With kUnbounded as the lower bound a negative count such as -5 is accepted, and the texts
    // say "at most" instead of giving a range.
    add({E::kAgents, "agents", "agents", "N", "number of agents", kUnbounded, kMaxAgents, {},
         "; 0 or less gives none", " (0 or less gives no agents)", true, &TSetup::AgentCount});
    add({E::kCellSize, "cell-size", "cell_size", "N", "cell side in pixels", kMinCellSize, kMaxCellSize, {}, nullptr,
         nullptr, true, &TSetup::CellSize});
    // Low and High stay 0 because a parameter with words is never checked against them.
    add({E::kSelection, "selection", "selection", nullptr, "how a sensed cell is chosen", 0, 0,
         {{"roulette", kRouletteWheel}, {"hill", kHillClimbing}}, nullptr, nullptr, true, nullptr,
         &TStepControls::SelectionMode});
    add({E::kCentres, "centres", "centres", nullptr, "ten random centre cells or one in the middle", 0, 0,
         {{"ten", 1}, {"one", 0}}, nullptr, nullptr, true, nullptr, nullptr, &TSetup::TenCentres});
    add({E::kWidth, "width", "width", "W", "drawing width in pixels", 1, kMaxDrawingSize, {}, nullptr, nullptr, false,
         &TSetup::Width});
    add({E::kHeight, "height", "height", "H", "drawing height in pixels", 1, kMaxDrawingSize, {}, nullptr, nullptr,
         false, &TSetup::Height});
    // No member pointer is given, so ParameterValue yields 0 for the seed and SetParameter leaves
    // both structures as they are.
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
  // The match is exact: "cell_size" is found only when byColumn is set, "cell-size" either way.
  // Callers must be ready for null.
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
      // The separator goes in front of each word but the first, giving "roulette or hill".
      if (!words.empty()) words += " or ";
      words += w.Text;
    }
    return words;
  }
  if (p.Low == kUnbounded)
    return "a whole number of at most " + std::to_string(p.High) + (withNote && p.AcceptsNote ? p.AcceptsNote : "");
  return WholeNumberFrom(p.Low, p.High);
}

std::string RangeText(long long low, long long high, bool compact) {
  return std::to_string(low) + (compact ? ".." : " to ") + std::to_string(high);
}

std::string WholeNumberFrom(long long low, long long high) { return "a whole number from " + RangeText(low, high); }

std::string ParameterRange(const TParameter& p, bool compact) {
  if (!p.Words.empty()) return "";
  // HelpNote brings its own leading "; ", so it is appended without a separator.
  if (p.Low == kUnbounded) return "at most " + std::to_string(p.High) + (p.HelpNote ? p.HelpNote : "");
  return RangeText(p.Low, p.High, compact);
}

std::optional<long long> ParseParameter(const TParameter& p, const std::string& text) {
  // A parameter with words takes only the words, spelled exactly: "ten" gives 1 for centres, while
  // the text "1" is refused.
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

std::string ParameterText(const TParameter& p, long long value) {
  if (const char* word = WordFor(p, value)) return word;
  return std::to_string(value);
}

TWrittenParameters WrittenParameters(const TSetup& setup, const TStepControls& controls,
                                     const std::vector<std::pair<EParameter, std::vector<long long>>>& swept) {
  // The return type is spelled out because the two returns differ in type, a string and a number,
  // and both must become the variant.
  const auto written = [](const TParameter& p, long long value) -> TWrittenValue {
    if (const char* word = WordFor(p, value)) return std::string(word);
    return value;
  };
  TWrittenParameters all;
  for (const TParameter* p : WorldColumns())
    all.World.push_back({p->Option, p->Column, {written(*p, ParameterValue(*p, setup, controls))}});
  for (const auto& [id, values] : swept) {
    const TParameter& p = Parameter(id);
    // The reference is used only until the next emplace_back, which may move the elements.
    TWrittenParameter& w = all.Swept.emplace_back(TWrittenParameter{p.Option, p.Column, {}});
    for (const long long v : values) w.Values.push_back(written(p, v));
  }
  return all;
}

int ParameterValue(const TParameter& p, const TSetup& setup, const TStepControls& controls) {
  // The first pointer that is set decides, here and in SetParameter. A flag reads as 1 or 0, the
  // values its words stand for, so WordFor can turn it back into text.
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

std::optional<long long> ParseWhole(const std::string& text, long long low, long long high) {
  long long v = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // One sign at most: "+5" is 5, "+-5" is no number.
  if (first != last && *first == '+') {
    // from_chars reads a '-' itself but takes no '+', so the plus is stepped over here.
    ++first;
    if (first != last && *first == '-') return std::nullopt;
  }
  const auto [end, ec] = std::from_chars(first, last, v);
  // A number too large for long long sets ec, and "12x" stops with end at the 'x', short of last.
  // Empty text and a lone "+" leave nothing to read and are refused too.
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  if (v < low || v > high) return std::nullopt;
  return v;
}

std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters;
    // as unsigned they are copied unchanged, which keeps UTF-8 text whole.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      // High digit first: a line feed, 10, gives 0 and then a, written \x0a.
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace torvella
