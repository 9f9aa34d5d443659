#pragma once
// The grammar both programs' command lines share, and how they spell a
// world parameter: "--" and its name from the parameter table.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/parameters.h"

namespace torvella::cli {

// "--cell-size": the option that sets the parameter.
std::string OptionName(const TParameter& p);
// The parameter an option sets ("--cell-size"), or nullptr.
const TParameter* FindOption(std::string_view option);

// The one message for a bad value of a world parameter's option:
// "--NAME: 'TEXT' is not accepted; it takes ACCEPTS" (the text is shown as
// given; printing makes it printable).
std::string RefusedValue(const TParameter& p, const std::string& text);

// One line of a --help text: "  --cell-size N        cell side in pixels,
// 1..10 (default 4)". `instead` replaces what follows the range (the
// default) when the program means something else by it.
std::string HelpLine(const TParameter& p, std::string_view instead = {});
// An option's help line with its description given: "  --" + NAME and
// metavar padded to the description column.
std::string HelpLine(std::string_view option, std::string_view metavar, std::string_view description);

// The walk over a command line that both programs share: "--name value"
// and "--name=value", flags without a value, and the same refusals (an
// unknown option, a missing value, an option where a value should be).
// `kind` says what a name is; `take` is given each option in order and
// returns a message to refuse it. Where `operand` is given, an argument
// that is no option ("-" or one without a leading "-": a file to read) is
// handed to it instead of being refused. Returns the first refusal.
enum class EArgumentKind { kUnknown, kFlag, kValued };
std::optional<std::string> WalkArguments(
    const std::vector<std::string>& args, const std::function<EArgumentKind(const std::string&)>& kind,
    const std::function<std::optional<std::string>(const std::string& name, const std::string* value)>& take,
    const std::function<std::optional<std::string>(const std::string& operand)>& operand = {});

}  // namespace torvella::cli
