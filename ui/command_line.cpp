/*
 * Converts between command-line text and the window's options, in both directions.
 * ParseWindowOptions gives cli::WalkArguments two callbacks, one that classifies a name and one
 * that stores its value, and returns either the filled options or one refusal line. WorldArguments
 * goes the other way, from a seed, set-up and controls to arguments. The usage text and the parser
 * read the same parameter entries and speed limits, so a changed limit reaches both.
 */
#include "command_line.h"

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/world_arguments.h"
#include "model/parameters.h"
#include "model/version.h"
#include "speed_pace.h"

using namespace torvella;

namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace

QString SeedAccepts() { return QString::fromStdString(Accepts(Parameter(EParameter::kSeed))); }

std::optional<std::uint32_t> ParseSeed(const QString& text) {
  const auto n = ParseParameter(Parameter(EParameter::kSeed), Utf8(text));
  if (!n) return std::nullopt;
  // The narrowing relies on the seed parameter's range staying within 32 bits.
  return static_cast<std::uint32_t>(*n);
}

QStringList WorldArguments(std::uint32_t seed, const TSetup& setup, const TStepControls& controls) {
  lab::TRunParams world;
  world.Seed = seed;
  world.Setup = setup;
  world.Controls = controls;
  QStringList args;
  for (const auto& a : cli::RunnerArguments(world, cli::EWorldPart::kWorld)) args << QString::fromStdString(a);
  return args;
}

QString WindowUsage() {
  const auto Line = [](EParameter id, std::string_view instead = {}) {
    return QString::fromStdString(cli::HelpLine(Parameter(id), instead)) + QLatin1Char('\n');
  };
  // Line breaks and leading spaces inside the raw strings are printed as they stand, so indenting
  // them with the code would shift the help text.
  return QStringLiteral(R"(Usage: torvella [options]
Opens the window and runs a world in it.

World set-up (as torvella-sim takes them):
)") + Line(EParameter::kSeed, "; every new Setup then\n                       uses it (default: a new seed from the clock each time)") +
         Line(EParameter::kCellSize) + Line(EParameter::kAgents) + Line(EParameter::kCentres) +
         QStringLiteral("Every step:\n") + Line(EParameter::kThreshold) + Line(EParameter::kWiggle) +
         Line(EParameter::kSelection) + QStringLiteral(R"(Run:
  --paused             start with the run stopped
  --speed N|max        N steps a second, )") + QString::fromStdString(RangeText(kMinStepsPerSecond, kMaxStepsPerSecond, /*compact=*/true)) +
         QStringLiteral(R"(, or max: as many as fit
                       between two screen refreshes (default: one step
                       every millisecond)
  --measures           open the measures view at start: every step's
                       marked count and trails, as torvella-sim --csv
  --help               this text
  --version            the program's version
The world drawn first with --seed S is the one
  torvella-sim --seed S (same world options) --png FILE
writes with --steps 0.
The window needs a display; without one start it under a virtual one:
  xvfb-run -a torvella
)");
}

QString WindowVersionLine() { return QStringLiteral("torvella ") + QString::fromLatin1(kVersion); }

std::variant<TWindowOptions, TWindowUsageError> ParseWindowOptions(const QStringList& qargs) {
  TWindowOptions o;
  std::vector<std::string> args;
  for (const QString& a : qargs) args.push_back(Utf8(a));
  // Null for a name that is no world option, and also for width and height, which kind then
  // reports as unknown.
  const auto world = [](const std::string& name) -> const TParameter* {
    const TParameter* p = cli::FindOption(name);
    // The panel gives the drawing its size.
    return p && p->Id != EParameter::kWidth && p->Id != EParameter::kHeight ? p : nullptr;
  };
  using cli::EArgumentKind;
  const auto kind = [&](const std::string& name) {
    if (name == "--help" || name == "-h" || name == "--version" || name == "--paused" || name == "--measures")
      return EArgumentKind::kFlag;
    return world(name) || name == "--speed" ? EArgumentKind::kValued : EArgumentKind::kUnknown;
  };
  // A null value marks a flag. The returned string is the refusal, and an empty optional means the
  // argument was accepted.
  const auto take = [&](const std::string& name, const std::string* value) -> std::optional<std::string> {
    if (!value) {
      if (name == "--version") o.Version = true;
      else if (name == "--paused") o.Paused = true;
      else if (name == "--measures") o.Measures = true;
      else o.Help = true;
      return std::nullopt;
    }
    if (name == "--speed") {
      if (*value == "max") {
        o.FlatOut = true;
        // The last --speed wins: "--speed 5 --speed max" drops the 5, and the reverse order clears
        // FlatOut, so a pace and flat out are not both set.
        o.StepsPerSecond.reset();
        return std::nullopt;
      }
      const auto n = ParseWhole(*value, kMinStepsPerSecond, kMaxStepsPerSecond);
      if (!n)
        return RefusedValue(name, *value,
                            "a whole number of steps a second from " + RangeText(kMinStepsPerSecond, kMaxStepsPerSecond) + ", or max");
      o.FlatOut = false;
      o.StepsPerSecond = static_cast<int>(*n);
      return std::nullopt;
    }
    // The dereference relies on a value arriving only for names that kind called valued; apart
    // from --speed, those are the names world finds.
    const TParameter& p = *world(name);
    const auto n = ParseParameter(p, *value);
    if (!n) return cli::RefusedValue(p, *value);
    // The seed has its own unsigned field, since a value above 2147483647 would not fit the int
    // that SetParameter is given.
    if (p.Id == EParameter::kSeed) o.Seed = static_cast<std::uint32_t>(*n);
    else SetParameter(p, static_cast<int>(*n), o.Setup, o.Controls);
    return std::nullopt;
  };
  // Printable as the runner prints its own, so the two read alike.
  if (auto why = cli::WalkArguments(args, kind, take)) return TWindowUsageError{QString::fromStdString(Printable(*why))};
  return o;
}
