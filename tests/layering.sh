#!/usr/bin/env bash
# The folders' include rules, that the engine and the model spell no
# option, and that only the command line's own files handle signals or
# print: the engine below it stays usable from the window and from Python.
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
refuse model '#include "(lab|cli|sim|ui|python|web)/|#include <Q' "model/ includes from above or from Qt"
refuse lab '#include "(cli|sim|ui|python|web)/|#include <Q' "lab/ includes from above or from Qt"
refuse cli '#include "(sim|ui|python|web)/|#include <Q' "cli/ includes from above or from Qt"
refuse sim '#include "(ui|python|web)/|#include <Q' "sim/ includes from ui/, python/ or web/"
refuse python '#include "(sim|ui|web)/|#include <Q' "python/ includes the command line, the window or Qt"
refuse docs '#include "(ui|python|web)/|#include <Q' "docs/ (the manual's generator) includes the window, Python, the page or Qt"
# The engine and the model know no command line: an option's name ("--x")
# is spelt in cli/ and the faces above it. Comments may still name one.
for folder in model lab; do
  hits=$(grep -rnE '"--' "$folder" --include='*.h' --include='*.cpp' | awk '{
    code = $0; sub(/^[^:]*:[0-9]+:/, "", code)
    before = substr(code, 1, index(code, "\"--") - 1)
    if (before !~ /\/\/|^[[:space:]]*\*/) print }' || true)
  if [ -n "$hits" ]; then
    printf '%s\n%s\n' "$folder/ spells an option's name (belongs in cli/)" "$hits"
    status=1
  fi
done
refuse lab 'sigaction|std::signal\(|[^a-z_]signal\(|std::cerr|stderr|fprintf|[^a-z_]puts\(' "lab/ handles signals or prints"
hits=$(grep -rlE 'sigaction|std::signal\(' sim --include='*.cpp' | grep -vE '^sim/(stop_signals|main)\.cpp$' || true)
if [ -n "$hits" ]; then
  printf 'signal handlers outside the command line'"'"'s own files:\n%s\n' "$hits"
  status=1
fi
[ $status -eq 0 ] && echo "layering: every include runs down, no option is spelt below cli/, and only sim/ handles signals"
exit $status
