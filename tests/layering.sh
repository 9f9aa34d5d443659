#!/usr/bin/env bash
# The folders' include rules, and that only the command line's own files
# handle signals or print: the engine below it stays usable from the
# window and from Python.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
status=0
refuse() {  # refuse FOLDER PATTERN WHY
  local hits
  hits=$(grep -rnE "$2" "$1" --include='*.h' --include='*.cpp' || true)
  if [ -n "$hits" ]; then
    printf '%s\n%s\n' "$3:" "$hits"
    status=1
  fi
}
refuse model '#include "(lab|sim|ui|python|web)/|#include <Q' "model/ includes from above or from Qt"
refuse lab '#include "(sim|ui|python|web)/|#include <Q' "lab/ includes from above or from Qt"
refuse sim '#include "(ui|python|web)/|#include <Q' "sim/ includes from ui/, python/ or web/"
refuse python '#include "(sim|ui|web)/|#include <Q' "python/ includes the command line, the window or Qt"
refuse docs '#include "(ui|python|web)/|#include <Q' "docs/ (the manual's generator) includes the window, Python, the page or Qt"
refuse lab 'sigaction|std::signal\(|[^a-z_]signal\(|std::cerr|stderr|fprintf|[^a-z_]puts\(' "lab/ handles signals or prints"
hits=$(grep -rlE 'sigaction|std::signal\(' sim --include='*.cpp' | grep -vE '^sim/(stop_signals|main)\.cpp$' || true)
if [ -n "$hits" ]; then
  printf 'signal handlers outside the command line'"'"'s own files:\n%s\n' "$hits"
  status=1
fi
[ $status -eq 0 ] && echo "layering: every include runs down, and only sim/ handles signals"
exit $status
