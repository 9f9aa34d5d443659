#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <variant>

#include "model/world.h"

// The window's command line. The world options take the headless runner's
// names, ranges and messages, so that a world seen in the window can be
// taken to the runner with the same options and the other way round.
struct TWindowOptions {
  torvella::TSetup Setup;              // cell size, agents and centres; the panel gives the size
  torvella::TStepControls Controls;    // threshold, wiggle, selection
  std::optional<std::uint32_t> Seed;   // none: a new clock seed for every set-up
  bool Paused = false;                 // start with the run stopped
  // Steps per second, 1..1000, or flat out; none: the designed pace.
  std::optional<int> StepsPerSecond;
  bool FlatOut = false;
  bool Measures = false;               // open the measures view at start
  bool Help = false;
  bool Version = false;
};

// A refused command line: one line naming the option and what it takes.
struct TWindowUsageError {
  QString Message;
};

// Parses the arguments after the program's name.
std::variant<TWindowOptions, TWindowUsageError> ParseWindowOptions(const QStringList& args);

// A seed as --seed takes it, and what it accepts, for the seed entry too.
std::optional<std::uint32_t> ParseSeed(const QString& text);
QString SeedAccepts();

// The world options that rebuild a world with the runner: --seed and the
// set-up and step options by the names both programs take, every one of
// them written out (also those at their default); see cli::RunnerArguments.
QStringList WorldArguments(std::uint32_t seed, const torvella::TSetup& setup, const torvella::TStepControls& controls);

QString WindowUsage();
QString WindowVersionLine();
