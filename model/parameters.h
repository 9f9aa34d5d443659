#pragma once
// The world's parameters as every face of the program names them: the
// command lines of the runner and the window, a sweep's axes and a design's
// columns, the results columns, Python's keywords and the help texts all
// read this one table, so a name, a range or a message is written once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/world.h"

namespace torvella {

enum class EParameter { kAgents, kCellSize, kCentres, kWidth, kHeight, kThreshold, kWiggle, kSelection, kSeed };

// One word of a parameter that takes words, and the value it stands for.
struct TParameterWord {
  const char* Text;
  int Value;
};

struct TParameter {
  EParameter Id;
  // "cell-size": the option (--cell-size), the sweep's and the design's name.
  const char* Option;
  // "cell_size": the results column and Python's keyword; a design may use
  // it for its column too.
  const char* Column;
  // What the help shows for the value ("N", "ten|one" is made from Words).
  const char* Metavar;
  // The help's description before its range and default.
  const char* What;
  // Whole numbers: the accepted range.
  long long Low = 0;
  long long High = 0;
  // Words: each accepted word and its value, the first being "the" one
  // shown first in messages.
  std::vector<TParameterWord> Words;
  // Numbers below a lower bound of kUnbounded are all accepted and mean
  // "none"; these say so in the help and in the message for a bad value.
  const char* HelpNote = nullptr;
  const char* AcceptsNote = nullptr;
  // Whether a sweep (or a design) can vary it.
  bool Sweepable = false;
  // Where the value lives; the seed lives elsewhere (nullptr here).
  int TSetup::*SetupField = nullptr;
  int TStepControls::*ControlsField = nullptr;
  bool TSetup::*SetupFlag = nullptr;
};

// A lower bound that stands for "any int": such a parameter's range is
// "at most High".
inline constexpr long long kUnbounded = -2147483648LL;
inline constexpr long long kMaxSeed = 4294967295LL;

// Every parameter, in the order a sweep lists the names it takes.
const std::vector<TParameter>& Parameters();
const TParameter& Parameter(EParameter id);
// By option name ("cell-size") or, when byColumn, also by column name.
const TParameter* FindParameter(std::string_view name, bool byColumn = false);
// The world's parameters (all but the seed) in the order of the results
// file's columns, which every record of a world's parameters follows.
const std::vector<const TParameter*>& WorldColumns();

// "a whole number from 1 to 10", "ten or one": what a message says the
// parameter takes; withNote adds the note for a lower bound of kUnbounded.
std::string Accepts(const TParameter& p, bool withNote = true);
// "LOW to HIGH": how messages and help texts write a range of whole
// numbers, the parameters' and the requests' other numbers. compact:
// "LOW..HIGH", the form of the option lines of the programs' --help, whose
// text scripts and manual pages are made from and which stays as it was.
std::string RangeText(long long low, long long high, bool compact = false);
// "a whole number from LOW to HIGH": what a message says such a range takes.
std::string WholeNumberFrom(long long low, long long high);
// What a help text says of a parameter's values: "1 to 10" (compact:
// "1..10"), or "at most 10000000; 0 or less gives none" for one with a
// lower bound of kUnbounded; nothing for one that takes words (the help
// lists them).
std::string ParameterRange(const TParameter& p, bool compact = false);
// The value the text stands for, or nothing when the parameter refuses it.
std::optional<long long> ParseParameter(const TParameter& p, const std::string& text);
// Whether the parameter takes the value: a whole number in its range, or
// the value of one of its words. For callers that hold a value rather than
// text (Python's keywords), so that both check against the same table.
bool InRange(const TParameter& p, long long value);
// The one message for a bad value: "NAME: 'TEXT' is not accepted; it
// takes ACCEPTS" (the text is shown as given; printing makes it
// printable). NAME is the option or keyword as the caller spells it.
std::string RefusedValue(std::string_view option, const std::string& text, const std::string& accepts);
// The one message for an option given more than once: "--run is given
// twice" (a later value would silently win over an earlier one).
std::string GivenTwice(std::string_view option);
// How the value is written ("roulette", "ten", "25").
std::string ParameterText(const TParameter& p, long long value);

// A value as a record (a .meta.json) writes it: the word that stands for
// it, or its number.
using TWrittenValue = std::variant<long long, std::string>;
// Parameters with their values as a record writes them, each named by
// its option name or its column.
struct TWrittenParameter {
  const char* Option;
  const char* Column;
  std::vector<TWrittenValue> Values;
};
struct TWrittenParameters {
  std::vector<TWrittenParameter> World;  // of WorldColumns(), one value each
  std::vector<TWrittenParameter> Swept;  // as asked, in that order
};
// The world's parameters in a set-up and controls, and each parameter of
// `swept` with the values asked for, written in one go, so that a record
// of a plan takes every name and value from here.
TWrittenParameters WrittenParameters(const TSetup& setup, const TStepControls& controls,
                                     const std::vector<std::pair<EParameter, std::vector<long long>>>& swept);

// The value of a world parameter in a set-up or step controls, and its
// setter (not for the seed).
int ParameterValue(const TParameter& p, const TSetup& setup, const TStepControls& controls);
void SetParameter(const TParameter& p, int value, TSetup& setup, TStepControls& controls);

// The command lines' whole numbers: decimal, in [low, high], with nothing
// around them but one optional '+' or '-'.
std::optional<long long> ParseWhole(const std::string& text, long long low, long long high);

// Text from the command line or from a file, made safe to print: control
// characters (a line break in a file name, an escape sequence that would
// drive the terminal) are shown as \xNN, so a message stays one line and
// shows what was typed.
std::string Printable(std::string_view text);

}  // namespace torvella
