#pragma once
#include <ostream>
#include <string>
#include <string_view>

namespace torvella::sim {

// Text from the command line or from a file, made safe to print: control
// characters (a line break in a file name, an escape sequence that would
// drive the terminal) are shown as \xNN, so a message stays one line and
// shows what was typed.
std::string Printable(std::string_view text);

// Prints "torvella-sim: <message>" as one line, made printable.
void Say(std::ostream& err, std::string_view message, std::string_view prefix = "torvella-sim: ");

}  // namespace torvella::sim
