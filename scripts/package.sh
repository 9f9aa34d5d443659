#!/usr/bin/env bash
# Builds the Debian package from build/ (building whatever is out of date
# first), checks it with lintian and prints the package's path as its last
# line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" >&2
out="$root/build/package"
rm -rf "$out"
(cd "$root/build" && cpack -G DEB -B "$out" >&2)
deb=$(ls "$out"/*.deb)
# Errors fail the build; the warnings that remain are listed for a person to
# read (those judged harmless are overridden inside the package itself).
lintian --fail-on error --info "$deb" >&2
echo "$deb"
