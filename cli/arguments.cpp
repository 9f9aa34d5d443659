/*
 * Reads option arguments and writes their help and refusal texts. WalkArguments goes through the
 * arguments once from left to right and knows no option itself: the caller's callbacks class each
 * name and take each value, and the first message ends the walk. OptionName and FindOption add and
 * strip the same prefix, so a printed name can be looked up again.
 */
#include "arguments.h"

namespace torvella::cli {

namespace {

constexpr std::string_view kOptionPrefix = "--";

bool IsLongOption(const std::string& text) { return text.rfind(kOptionPrefix, 0) == 0; }

}  // namespace

std::string OptionName(const TParameter& p) { return std::string(kOptionPrefix) + p.Option; }

const TParameter* FindOption(std::string_view option) {
  if (option.substr(0, kOptionPrefix.size()) != kOptionPrefix) return nullptr;
  return FindParameter(option.substr(kOptionPrefix.size()));
}

std::string RefusedValue(const TParameter& p, const std::string& text) {
  // The qualifier is needed because this function hides the one of the same name in the outer
  // namespace.
  return torvella::RefusedValue(OptionName(p), text, Accepts(p));
}

std::string HelpLine(std::string_view option, std::string_view metavar, std::string_view description) {
  constexpr std::size_t kDescriptionColumn = 23;
  std::string line = "  " + std::string(kOptionPrefix) + std::string(option) + " " + std::string(metavar);
  // "  --cell-size N" has 15 characters and gets 8 spaces, up to column 23. From 22 characters on,
  // three spaces keep the description apart and it starts further right.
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
    description += ", " + ParameterRange(p, /*compact=*/true);
  }
  if (!instead.empty()) {
    description += instead;
  } else if (p.Id == EParameter::kSeed) {
    description += " (default: the clock)";
  } else {
    // The default is read from freshly built structs, so the help follows their initial values.
    description += " (default " + ParameterText(p, ParameterValue(p, TSetup{}, TStepControls{})) + ")";
  }
  return HelpLine(p.Option, metavar, description);
}

std::optional<std::string> WalkArguments(
    const std::vector<std::string>& args, const std::function<EArgumentKind(const std::string&)>& kind,
    const std::function<std::optional<std::string>(const std::string& name, const std::string* value)>& take,
    const std::function<std::optional<std::string>(const std::string& operand)>& operand) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    // Values of options never get here, since the walk steps over them below. "-5" is no operand
    // and goes on as an option name.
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
    // Only the first '=' splits: "--sweep=a=1" gives the value "a=1", and "--png=" gives an empty
    // value, not a missing one. The value must be copied before the name is cut.
    if (const auto eq = name.find('='); IsLongOption(name) && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // The name may have been shortened above, so its kind is asked again.
    if (kind(name) != EArgumentKind::kValued) return "unknown option '" + name + "' (see --help)";
    if (!value) {
      if (i + 1 >= args.size()) return name + " needs a value";
      // "--png --csv" is an option left without its value, not a file
      // named --csv; such a name can still be given as --png=--csv.
      if (IsLongOption(args[i + 1]) && args[i + 1].size() > kOptionPrefix.size())
        return name + " needs a value, and '" + args[i + 1] + "' is an option" +
               (IsLongOption(name) ? " (" + name + "=" + args[i + 1] + " takes it as the value)" : "");
      value = args[++i];
    }
    if (auto why = take(name, &*value)) return why;
  }
  return std::nullopt;
}

}  // namespace torvella::cli
