#!/bin/bash
# Times one sweep of 32 runs with --jobs 1 and with --jobs 2 and prints
# both times, runs per second and the ratio. Each world runs on one
# thread, so on a machine with two free cores the ratio should be near
# 0.5 (at most 0.6 is the goal). Run it on an otherwise idle machine.
#
#   bench/sweep_bench.sh [TORVELLA-SIM] [REPEATS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sim=${1:-$root/build/sim/torvella-sim}
repeats=${2:-3}
[ -x "$sim" ] || { echo "no torvella-sim at $sim; build first (scripts/build.sh)" >&2; exit 2; }

sweep=(--seed 2024 --steps 12000 --agents 500 --sweep threshold=0:180:60 --sweep selection=roulette,hill --runs 4)
runs=32
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall seconds of one sweep.
timed() {
  local start=$EPOCHREALTIME
  "$sim" "${sweep[@]}" --jobs "$1" --results "$work/r$1.csv" 2>/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}
# Best of several tries, the two settings taking turns so that a burst of
# other load hits both alike; other load can only make a try slower.
t1="" t2=""
for ((i = 0; i < repeats; i++)); do
  a=$(timed 1)
  b=$(timed 2)
  t1=$(awk -v x="$a" -v y="$t1" 'BEGIN { print (y == "" || x < y) ? x : y }')
  t2=$(awk -v x="$b" -v y="$t2" 'BEGIN { print (y == "" || x < y) ? x : y }')
done
cmp -s <(sed 's/,[^,]*$//' "$work/r1.csv") <(sed 's/,[^,]*$//' "$work/r2.csv") ||
  { echo "the results of --jobs 1 and --jobs 2 differ" >&2; exit 1; }
printf 'sweep of %d runs (%s), best of %d, %d cores\n' "$runs" "${sweep[*]}" "$repeats" "$(nproc)"
awk -v n="$runs" -v a="$t1" -v b="$t2" 'BEGIN {
  printf "  --jobs 1: %6.2f s  %6.2f runs/s\n", a, n / a
  printf "  --jobs 2: %6.2f s  %6.2f runs/s\n", b, n / b
  printf "  ratio jobs 2 / jobs 1: %.2f (goal: at most 0.60)\n", b / a
}'
