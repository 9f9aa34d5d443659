#include "command_line.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <charconv>
#include <functional>
#include <string>

#include "model/integer_text.h"
#include "model/version.h"

using namespace torvella;

namespace {

// A plain decimal whole number in [low, high]: an optional sign and digits,
// nothing around them (no blanks, no hexadecimal, no second sign).
std::optional<long long> WholeInRange(const QString& text, long long low, long long high) {
  static const QRegularExpression kDecimal(QStringLiteral("^[+-]?[0-9]+$"));
  if (!kDecimal.match(text).hasMatch()) return std::nullopt;
  const std::string s = text.toStdString();
  long long v = 0;
  if (const auto n = TryStrToInt(s)) {
    v = *n;
  } else {
    // Beyond 32 bits: only the seed's range reaches there.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    const char* last = s.data() + s.size();
    unsigned long long u = 0;
    const auto [end, ec] = std::from_chars(first, last, u);
    if (s[0] == '-' || ec != std::errc() || end != last || u > 4294967295ULL) return std::nullopt;
    v = static_cast<long long>(u);
  }
  if (v < low || v > high) return std::nullopt;
  return v;
}

// Echoed text with control characters shown as '?', so that a message
// never moves the terminal's cursor or changes its state.
QString Printable(QString text) {
  for (QChar& c : text)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QLatin1Char('?');
  return text;
}

}  // namespace

const char* const kSeedAccepts = "a whole number from 0 to 4294967295";

std::optional<std::uint32_t> ParseSeed(const QString& text) {
  const auto n = WholeInRange(text, 0, 4294967295LL);
  if (!n) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

QStringList WorldArguments(std::uint32_t seed, const TSetup& setup, const TStepControls& controls) {
  return {QStringLiteral("--seed"),      QString::number(seed),
          QStringLiteral("--cell-size"), QString::number(setup.CellSize),
          QStringLiteral("--agents"),    QString::number(setup.AgentCount),
          QStringLiteral("--centres"),   setup.TenCentres ? QStringLiteral("ten") : QStringLiteral("one"),
          QStringLiteral("--threshold"), QString::number(controls.AngleThreshold),
          QStringLiteral("--wiggle"),    QString::number(controls.Wiggle),
          QStringLiteral("--selection"),
          controls.SelectionMode == kHillClimbing ? QStringLiteral("hill") : QStringLiteral("roulette")};
}

QString WindowUsage() {
  return QStringLiteral(R"(Usage: torvella [options]
Opens the window and runs a world in it.

World set-up (as torvella-sim takes them):
  --seed S             generator seed, 0..4294967295; every new Setup then
                       uses it (default: a new seed from the clock each time)
  --cell-size N        cell side in pixels, 1..10 (default 4)
  --agents N           number of agents, at most 10000000; 0 or less gives none (default 100)
  --centres ten|one    ten random centre cells or one in the middle (default ten)
Every step:
  --threshold T        angle threshold in degrees, 0..180 (default 25)
  --wiggle W           wiggle threshold in degrees, 0..180 (default 0)
  --selection roulette|hill   how a sensed cell is chosen (default roulette)
Run:
  --paused             start with the run stopped
  --speed N|max        N steps a second, 1..1000, or max: as many as fit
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

std::variant<TWindowOptions, TWindowUsageError> ParseWindowOptions(const QStringList& args) {
  TWindowOptions o;
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  using Setter = std::function<std::optional<QString>(const QString&)>;
  auto whole = [](long long low, long long high, QString accepts, auto store) -> Setter {
    return [=](const QString& v) -> std::optional<QString> {
      const auto n = WholeInRange(v, low, high);
      if (!n) return accepts;
      store(*n);
      return std::nullopt;
    };
  };
  struct TValued {
    const char* Name;
    Setter Set;
  };
  const TValued valued[] = {
      {"seed", whole(0, 4294967295LL, QString::fromLatin1(kSeedAccepts),
                     [&](long long n) { o.Seed = static_cast<std::uint32_t>(n); })},
      {"cell-size", whole(kMinCellSize, kMaxCellSize, QStringLiteral("a whole number from 1 to 10"),
                          [&](long long n) { o.Setup.CellSize = static_cast<int>(n); })},
      {"agents", whole(-2147483648LL, kMaxAgents,
                       QStringLiteral("a whole number of at most 10000000 (0 or less gives no agents)"),
                       [&](long long n) { o.Setup.AgentCount = static_cast<int>(n); })},
      {"threshold", whole(0, 180, QStringLiteral("a whole number from 0 to 180"),
                          [&](long long n) { o.Controls.AngleThreshold = static_cast<int>(n); })},
      {"wiggle", whole(0, 180, QStringLiteral("a whole number from 0 to 180"),
                       [&](long long n) { o.Controls.Wiggle = static_cast<int>(n); })},
      {"centres",
       [&](const QString& v) -> std::optional<QString> {
         if (v == QLatin1String("ten")) o.Setup.TenCentres = true;
         else if (v == QLatin1String("one")) o.Setup.TenCentres = false;
         else return QStringLiteral("ten or one");
         return std::nullopt;
       }},
      {"selection",
       [&](const QString& v) -> std::optional<QString> {
         if (v == QLatin1String("roulette")) o.Controls.SelectionMode = kRouletteWheel;
         else if (v == QLatin1String("hill")) o.Controls.SelectionMode = kHillClimbing;
         else return QStringLiteral("roulette or hill");
         return std::nullopt;
       }},
      {"speed",
       [&](const QString& v) -> std::optional<QString> {
         const QString accepts = QStringLiteral("a whole number of steps a second from 1 to 1000, or max");
         if (v == QLatin1String("max")) {
           o.FlatOut = true;
           o.StepsPerSecond.reset();
           return std::nullopt;
         }
         const auto n = WholeInRange(v, 1, 1000);
         if (!n) return accepts;
         o.FlatOut = false;
         o.StepsPerSecond = static_cast<int>(*n);
         return std::nullopt;
       }},
  };
  for (const auto& v : valued) parser.addOption(QCommandLineOption(QString::fromLatin1(v.Name), QString(), QStringLiteral("V")));
  parser.addOption(QCommandLineOption(QStringList{QStringLiteral("help"), QStringLiteral("h")}));
  parser.addOption(QCommandLineOption(QStringLiteral("version")));
  parser.addOption(QCommandLineOption(QStringLiteral("paused")));
  parser.addOption(QCommandLineOption(QStringLiteral("measures")));

  QStringList all = args;
  all.prepend(QStringLiteral("torvella"));
  if (!parser.parse(all)) {
    if (!parser.unknownOptionNames().isEmpty()) {
      const QString name = parser.unknownOptionNames().constFirst();
      return TWindowUsageError{QStringLiteral("unknown option '--%1' (see --help)").arg(Printable(name))};
    }
    // The only other refusal: an option whose value is missing.
    for (const auto& v : valued) {
      const QString name = QStringLiteral("--") + QString::fromLatin1(v.Name);
      if (!args.isEmpty() && (args.constLast() == name || args.constLast() == QLatin1Char('-') + name))
        return TWindowUsageError{name + QStringLiteral(" needs a value")};
    }
    return TWindowUsageError{parser.errorText()};
  }
  if (!parser.positionalArguments().isEmpty()) {
    return TWindowUsageError{QStringLiteral("unexpected argument '%1' (see --help)")
                                 .arg(Printable(parser.positionalArguments().constFirst()))};
  }
  o.Help = parser.isSet(QStringLiteral("help"));
  o.Version = parser.isSet(QStringLiteral("version"));
  o.Paused = parser.isSet(QStringLiteral("paused"));
  o.Measures = parser.isSet(QStringLiteral("measures"));
  for (const auto& v : valued) {
    const QString name = QString::fromLatin1(v.Name);
    // Each value is checked; of repeated options the last counts.
    for (const QString& value : parser.values(name)) {
      if (auto accepts = v.Set(value)) {
        return TWindowUsageError{
            QStringLiteral("--%1: '%2' is not accepted; it takes %3").arg(name, Printable(value), *accepts)};
      }
    }
  }
  return o;
}
