/*
 * Passes a message through Printable, then writes it as one prefixed line and flushes.
 */
#include "messages.h"

namespace torvella::sim {

void Say(std::ostream& err, std::string_view message, std::string_view prefix) {
  err << prefix << Printable(message) << '\n';
  err.flush();
}

}  // namespace torvella::sim
