#!/usr/bin/env bash
# Configures and builds everything in build/ (installing missing packages
# first). Extra arguments go to the CMake configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DTORVELLA_BUILD_UI=ON -DTORVELLA_BUILD_TESTS=ON \
  -DTORVELLA_BUILD_BENCH=ON "$@" >/dev/null
cmake --build "$root/build" -j"$(nproc)"
