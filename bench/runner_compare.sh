#!/bin/bash
# Times two torvella-sim builds side by side, whole processes, at the three
# worlds of the speed section: without output, with --png and with --csv
# (a series row every step), and a world of a million agents on a million
# cells without output and with --csv. The two builds take turns, run by run, so
# that a burst of other load hits both alike. Each figure is in processor
# seconds (user + system): the median of the tries and, beside it, the
# best. The ratios, worked from the medians, are before / now and, within
# the new build, --png and --csv against no output. The last two columns
# are the new build's wall-clock seconds and their ratio to no output, and
# the last its steps a second by the clock (the median run's): a
# single run groups its series' trails on a second core where there is
# one, which shows in the wall clock, not in the processor time. The load
# average is printed before and after, since a shared machine moves every
# figure.
#
#   bench/runner_compare.sh BEFORE-SIM [NOW-SIM] [TRIES]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before=${1:?usage: runner_compare.sh BEFORE-SIM [NOW-SIM] [TRIES]}
now=${2:-$root/build/sim/torvella-sim}
tries=${3:-5}
for sim in "$before" "$now"; do [ -x "$sim" ] || { echo "no torvella-sim at $sim" >&2; exit 2; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

steps=(50000 5000 100 60)
worlds=("--steps ${steps[0]}" "--steps ${steps[1]} --cell-size 1 --agents 1000"
        "--steps ${steps[2]} --cell-size 1 --agents 100000"
        "--steps ${steps[3]} --cell-size 1 --width 1024 --height 1024 --agents 1000000")
names=("default (101 x 101 cells, 100 agents), 50,000 steps" "cell size 1 (404 x 404), 1,000 agents, 5,000 steps"
       "cell size 1, 100,000 agents, 100 steps" "1024 x 1024 cells, 1,000,000 agents, 60 steps")
# The million agents' world is timed without output and with --csv.
outputsOf=("0 1 2" "0 1 2" "0 1 2" "0 2")
outputs=("" "--png $work/out.png" "--csv $work/out.csv")
declare -A times walls  # build,world,output -> the tries' seconds, space-separated

run() {  # processor seconds of one run into $cpu, wall-clock seconds into $wall
  /usr/bin/time -o "$work/time" -f "%U %S %e" "$@" >/dev/null 2>&1
  cpu=$(awk '{ printf "%.2f", $1 + $2 }' "$work/time")
  wall=$(awk '{ printf "%.2f", $3 }' "$work/time")
}
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((t = 0; t < tries; t++)); do
  for w in 0 1 2 3; do
    for o in ${outputsOf[$w]}; do
      for b in before now; do
        sim=$before; [ $b = now ] && sim=$now
        # shellcheck disable=SC2086
        run "$sim" --seed 7 ${worlds[$w]} ${outputs[$o]}
        times[$b,$w,$o]+="$cpu "
        walls[$b,$w,$o]+="$wall "
      done
    done
  done
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best() { tr ' ' '\n' <<<"$1" | grep . | sort -g | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
printf '%-52s %-6s %13s %13s %7s %8s %14s %8s %8s\n' world output "before (best)" "now (best)" gain "vs none" \
  "now wall" "vs none" "steps/s"
label=(none --png --csv)
for w in 0 1 2 3; do
  for o in ${outputsOf[$w]}; do
    b=$(median "${times[before,$w,$o]}") n=$(median "${times[now,$w,$o]}") nw=$(median "${walls[now,$w,$o]}")
    printf '%-52s %-6s %13s %13s %7s %8s %14s %8s %8s\n' "${names[$w]}" "${label[$o]}" "$b ($(best "${times[before,$w,$o]}"))" \
      "$n ($(best "${times[now,$w,$o]}"))" "x$(ratio "$b" "$n")" "$(ratio "$n" "$(median "${times[now,$w,0]}")")" \
      "$nw ($(best "${walls[now,$w,$o]}"))" "$(ratio "$nw" "$(median "${walls[now,$w,0]}")")" \
      "$(awk -v s="${steps[$w]}" -v t="$nw" 'BEGIN { printf "%.0f", (t > 0 ? s / t : 0) }')"
  done
done
