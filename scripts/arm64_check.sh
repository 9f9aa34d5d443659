#!/usr/bin/env bash
# Cross-builds the runner for arm64 with Debian's aarch64 compiler, runs it
# under qemu-user on a set of pinned configurations and compares every
# output (series, agents, chemical, pictures) byte for byte with the native
# runner's. Installs the cross compiler, qemu-user and arm64 zlib when they
# are missing (as root or via sudo). Takes a few minutes.
#
#   scripts/arm64_check.sh [NATIVE-TORVELLA-SIM]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${1:-$root/build/sim/torvella-sim}
cross_build=$root/build-arm64

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in g++-aarch64-linux-gnu qemu-user; do have "$p" || missing+=("$p"); done
have zlib1g-dev:arm64 || missing+=(zlib1g-dev:arm64)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}" >&2
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then "${sudo_cmd[@]}" dpkg --add-architecture arm64; fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

if [ ! -x "$native" ]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DTORVELLA_BUILD_UI=OFF -DTORVELLA_BUILD_TESTS=OFF \
    -DTORVELLA_BUILD_BENCH=OFF >/dev/null
  cmake --build "$root/build" -j"$(nproc)" --target torvella-sim
fi

cmake -S "$root" -B "$cross_build" -DCMAKE_BUILD_TYPE=Release -DTORVELLA_BUILD_UI=OFF -DTORVELLA_BUILD_TESTS=OFF \
  -DTORVELLA_BUILD_BENCH=OFF -DCMAKE_TOOLCHAIN_FILE="$root/scripts/aarch64-toolchain.cmake" \
  -DZLIB_LIBRARY=/usr/lib/aarch64-linux-gnu/libz.so -DZLIB_INCLUDE_DIR=/usr/include >/dev/null
cmake --build "$cross_build" -j"$(nproc)" --target torvella-sim
cross=$cross_build/sim/torvella-sim
file "$cross" 2>/dev/null | grep -q aarch64 || { echo "the cross build is not an arm64 program" >&2; exit 1; }
# qemu-user on this machine kind never returns from starting a thread
# (a two-line std::thread program hangs there too), so the arm64 runs keep
# their series in the run's thread: --jobs 1. The rows are the same either
# way, which the native tests check.
run_cross() { qemu-aarch64 -L /usr/aarch64-linux-gnu "$cross" "$@" --jobs 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
configs=(
  "--seed 1 --steps 2000"
  "--seed 2 --steps 600 --selection hill --threshold 90 --wiggle 30"
  "--seed 3 --steps 300 --cell-size 1 --agents 1000"
  "--seed 4 --steps 20 --cell-size 1 --agents 20000 --wiggle 180 --threshold 180"
  "--seed 5 --steps 400 --cell-size 3 --centres one --agents 300"
  "--seed 6 --steps 400 --cell-size 7 --agents 200 --threshold 0"
  "--seed 7 --steps 300 --cell-size 5 --width 203 --height 150 --agents 250 --selection hill"
  "--seed 8 --steps 300 --cell-size 10 --agents 2000 --threshold 45 --wiggle 10"
  "--seed 9 --steps 500 --cell-size 2 --agents 400 --threshold 157 --wiggle 5"
  "--seed 10 --steps 300 --cell-size 9 --width 301 --height 200 --agents 60"
  "--seed 11 --steps 200 --cell-size 6 --agents 500 --centres one --selection hill --wiggle 90"
  "--seed 12 --steps 250 --cell-size 8 --width 150 --height 150 --agents 60"
  "--seed 13 --steps 0 --agents 50"
)
failed=0
for k in "${!configs[@]}"; do
  read -r -a args <<<"${configs[$k]}"
  for side in native cross; do
    d=$work/$side/$k
    mkdir -p "$d"
    out=(--csv "$d/series.csv" --agents-out "$d/agents.csv" --chemical-out "$d/chemical.csv" --png "$d/picture.png")
    if [ "$side" = native ]; then "$native" "${args[@]}" "${out[@]}" 2>/dev/null; else run_cross "${args[@]}" "${out[@]}" 2>/dev/null; fi
  done
  if ! diff -r -q "$work/native/$k" "$work/cross/$k" >&2; then
    echo "arm64 differs: ${configs[$k]}" >&2
    failed=1
  fi
done
# A run with frames, the pictures along the way.
for side in native cross; do
  args=(--seed 14 --steps 60 --agents 80 --cell-size 4 --frames "$work/$side/frames" --every 9)
  if [ "$side" = native ]; then "$native" "${args[@]}" 2>/dev/null; else run_cross "${args[@]}" 2>/dev/null; fi
done
diff -r -q "$work/native/frames" "$work/cross/frames" >&2 || { echo "arm64 frames differ" >&2; failed=1; }
[ "$failed" -eq 0 ] || exit 1
echo "arm64 runner under qemu: ${#configs[@]} configurations and a frame run byte-identical to the native runner"
