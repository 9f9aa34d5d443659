#!/usr/bin/env bash
# Builds the Debian package from build/ (building whatever is out of date
# first, the HTML manual included), checks it with lintian and prints the
# package's path as its last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" >&2
# The package carries the HTML manual: built unless the one in build/docs is
# newer than everything it is made from (scripts/test.sh has just built and
# checked it).
manual=$root/build/docs/html/index.html
sources=("$root/docs" "$root/examples" "$root/build/sim/torvella-sim" "$root/build/docs/tools/torvella-docgen"
         "$root"/build/python/torvella*.so)
if [ ! -f "$manual" ] || [ -n "$(find "${sources[@]}" -newer "$manual" -print -quit 2>/dev/null)" ]; then
  bash "$root/scripts/docs.sh" --no-check >&2
fi
out="$root/build/package"
rm -rf "$out"
(cd "$root/build" && cpack -G DEB -B "$out" >&2)
deb=$(ls "$out"/*.deb)
# Errors fail the build; the warnings that remain are listed for a person to
# read (those judged harmless are overridden inside the package itself).
lintian --fail-on error --info "$deb" >&2
echo "$deb"
