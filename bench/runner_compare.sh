#!/bin/bash
# Times two torvella-sim builds side by side, whole processes, at the three
# worlds of the speed section: without output, with --png and with --csv
# (a series row every step). The two builds take turns, run by run, so
# that a burst of other load hits both alike; each figure is the best of
# the tries in processor seconds (user + system), and the ratios are
# before / now and, within the new build, --png and --csv against no
# output.
#
#   bench/runner_compare.sh BEFORE-SIM [NOW-SIM] [TRIES]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before=${1:?usage: runner_compare.sh BEFORE-SIM [NOW-SIM] [TRIES]}
now=${2:-$root/build/sim/torvella-sim}
tries=${3:-3}
for sim in "$before" "$now"; do [ -x "$sim" ] || { echo "no torvella-sim at $sim" >&2; exit 2; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

worlds=("--steps 50000" "--steps 5000 --cell-size 1 --agents 1000" "--steps 100 --cell-size 1 --agents 100000")
names=("default (101 x 101 cells, 100 agents), 50,000 steps" "cell size 1 (404 x 404), 1,000 agents, 5,000 steps"
       "cell size 1, 100,000 agents, 100 steps")
outputs=("" "--png $work/out.png" "--csv $work/out.csv")
declare -A best

cpu() {  # processor seconds of one run
  /usr/bin/time -o "$work/time" -f "%U %S" "$@" >/dev/null 2>&1
  awk '{ printf "%.2f", $1 + $2 }' "$work/time"
}
for ((t = 0; t < tries; t++)); do
  for w in 0 1 2; do
    for o in 0 1 2; do
      for b in before now; do
        sim=$before; [ $b = now ] && sim=$now
        # shellcheck disable=SC2086
        s=$(cpu "$sim" --seed 7 ${worlds[$w]} ${outputs[$o]})
        key=$b,$w,$o
        if [ -z "${best[$key]:-}" ] || awk -v a="$s" -v b="${best[$key]}" 'BEGIN { exit !(a < b) }'; then
          best[$key]=$s
        fi
      done
    done
  done
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
printf '%-55s %-8s %8s %8s %8s %9s\n' world output before now gain "vs none"
for w in 0 1 2; do
  for o in 0 1 2; do
    label=(none --png --csv)
    b=${best[before,$w,$o]} n=${best[now,$w,$o]}
    printf '%-55s %-8s %8s %8s %8s %9s\n' "${names[$w]}" "${label[$o]}" "$b" "$n" "x$(ratio "$b" "$n")" \
      "$(ratio "$n" "${best[now,$w,0]}")"
  done
done
