#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
out="$root/build/torvella.png"
"$root/build/sim/torvella-sim" --png "$out" "$@"
echo "picture written to $out" >&2
