#include "options.h"

#include <charconv>
#include <functional>
#include <map>

namespace torvella::sim {

std::optional<long long> ParseWhole(const std::string& text, long long low, long long high) {
  long long v = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  if (v < low || v > high) return std::nullopt;
  return v;
}

std::string RunUsage() {
  return R"(usage: torvella-sim [options]
Runs one world without a window and writes what it was asked for.

World set-up:
  --cell-size N        cell side in pixels, 1..10 (default 4)
  --agents N           number of agents, at most 10000000; 0 or less gives none (default 100)
  --centres ten|one    ten random centre cells or one in the middle (default ten)
  --width W            drawing width in pixels, 1..16384 (default 404)
  --height H           drawing height in pixels, 1..16384 (default 404)
Every step:
  --threshold T        angle threshold in degrees, 0..180 (default 25)
  --wiggle W           wiggle threshold in degrees, 0..180 (default 0)
  --selection roulette|hill   how a sensed cell is chosen (default roulette)
Run:
  --seed S             generator seed, 0..4294967295 (default: the clock)
  --steps N            number of steps, 0 or more (default 1000)
Output ("-" as FILE means standard output):
  --csv FILE           header step,marked, then one row per step
  --agents-out FILE    header index,grid_x,grid_y,kind,heading,step_x,step_y, one row per agent at the end
  --chemical-out FILE  the chemical of every cell at the end, a line per row
  --png FILE           the picture after the last step (cells with agents over them)
  --help               this text
)";
}

std::variant<TRunOptions, TUsageError> ParseRunOptions(const std::vector<std::string>& args) {
  TRunOptions o;
  using Setter = std::function<std::optional<std::string>(const std::string&)>;
  auto whole = [](long long low, long long high, std::string accepts, auto store) -> Setter {
    return [=](const std::string& v) -> std::optional<std::string> {
      const auto n = ParseWhole(v, low, high);
      if (!n) return accepts;
      store(*n);
      return std::nullopt;
    };
  };
  auto file = [](std::string& target) -> Setter {
    return [&target](const std::string& v) -> std::optional<std::string> {
      if (v.empty()) return std::string("a file name or -");
      target = v;
      return std::nullopt;
    };
  };
  const std::map<std::string, Setter> table = {
      {"--cell-size", whole(kMinCellSize, kMaxCellSize, "a whole number from 1 to 10",
                            [&](long long n) { o.Setup.CellSize = static_cast<int>(n); })},
      {"--agents", whole(-2147483648LL, kMaxAgents, "a whole number of at most 10000000 (0 or less gives no agents)",
                         [&](long long n) { o.Setup.AgentCount = static_cast<int>(n); })},
      {"--width", whole(1, kMaxDrawingSize, "a whole number from 1 to 16384",
                        [&](long long n) { o.Setup.Width = static_cast<int>(n); })},
      {"--height", whole(1, kMaxDrawingSize, "a whole number from 1 to 16384",
                         [&](long long n) { o.Setup.Height = static_cast<int>(n); })},
      {"--threshold", whole(0, 180, "a whole number from 0 to 180",
                            [&](long long n) { o.Controls.AngleThreshold = static_cast<int>(n); })},
      {"--wiggle", whole(0, 180, "a whole number from 0 to 180",
                         [&](long long n) { o.Controls.Wiggle = static_cast<int>(n); })},
      {"--seed", whole(0, 4294967295LL, "a whole number from 0 to 4294967295",
                       [&](long long n) { o.Seed = static_cast<std::uint32_t>(n); })},
      {"--steps", whole(0, 2147483647LL, "a whole number from 0 to 2147483647", [&](long long n) { o.Steps = n; })},
      {"--centres",
       [&](const std::string& v) -> std::optional<std::string> {
         if (v == "ten") o.Setup.TenCentres = true;
         else if (v == "one") o.Setup.TenCentres = false;
         else return std::string("ten or one");
         return std::nullopt;
       }},
      {"--selection",
       [&](const std::string& v) -> std::optional<std::string> {
         if (v == "roulette") o.Controls.SelectionMode = kRouletteWheel;
         else if (v == "hill") o.Controls.SelectionMode = kHillClimbing;
         else return std::string("roulette or hill");
         return std::nullopt;
       }},
      {"--csv", file(o.CsvFile)},
      {"--agents-out", file(o.AgentsFile)},
      {"--chemical-out", file(o.ChemicalFile)},
      {"--png", file(o.PngFile)},
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    if (name == "--help" || name == "-h") {
      o.Help = true;
      continue;
    }
    std::optional<std::string> value;
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const auto it = table.find(name);
    if (it == table.end()) return TUsageError{"unknown option '" + name + "' (see --help)"};
    if (!value) {
      if (i + 1 >= args.size()) return TUsageError{name + " needs a value"};
      value = args[++i];
    }
    if (auto accepts = it->second(*value)) {
      return TUsageError{name + ": '" + *value + "' is not accepted; it takes " + *accepts};
    }
  }

  int toStdout = 0;
  for (const std::string* f : {&o.CsvFile, &o.AgentsFile, &o.ChemicalFile, &o.PngFile}) toStdout += *f == "-";
  if (toStdout > 1) return TUsageError{"only one output can go to standard output (-)"};
  if (auto why = TWorld::CheckSetup(o.Setup)) return TUsageError{*why};
  return o;
}

}  // namespace torvella::sim
