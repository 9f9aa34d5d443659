#!/usr/bin/env bash
# Runs the runner over a fixed set of configurations and prints one hash per
# output (files, standard output, standard error and exit status), with the
# wall-time column, the date and the host taken out and the rates printed on
# standard error blanked. Compared against hashes.txt it proves that a change
# left every output byte-identical.
#
#   outputs.sh RUNNER            print the hashes
#   outputs.sh RUNNER --check F  compare with F; print what differs, exit 1 if any
#   outputs.sh RUNNER --record F write F
set -euo pipefail
runner=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mode=${2:-print}
expected=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Normalises one file onto standard output.
normalise() {
  case "$1" in
    *.meta.json) grep -v -E '^  "(date|host)":' "$1" ;;
    *.csv|*.csv.partial|*/stdout)
      if head -1 "$1" | grep -q ',wall_seconds$'; then sed -E 's/,[^,]*$//' "$1"; else cat "$1"; fi ;;
    */stderr) sed -E 's/[0-9]+(\.[0-9]+)? (s|runs\/s|steps\/s)\b/N \2/g' "$1" ;;
    *) cat "$1" ;;
  esac
}

n=0
# run NAME ARGS...: runs the runner in a fresh directory (a design and
# partial results can be put there beforehand by prepare()).
run() {
  local name=$1; shift
  local dir=$work/$name
  mkdir -p "$dir"
  (cd "$dir" && { "$runner" "$@" >stdout 2>stderr; echo $? >status; } || true)
  n=$((n + 1))
  (cd "$dir" && find . -type f | LC_ALL=C sort | while read -r f; do
    printf '%s %s %s\n' "$name" "${f#./}" "$(normalise "$f" | sha256sum | cut -c1-16)"
  done)
}
prepare() { mkdir -p "$work/$1"; (cd "$work/$1" && eval "$2"); }

{
# Single runs, each output once.
run csv            --seed 1 --steps 200 --csv s.csv
run csv_stdout     --seed 2 --steps 100 --csv -
run agents_out     --seed 3 --steps 150 --agents-out a.csv
run chemical_out   --seed 4 --steps 120 --chemical-out c.txt
run png            --seed 5 --steps 300 --png p.png
run trails_out     --seed 6 --steps 400 --trails-out t.csv
run tracks         --seed 7 --steps 30 --tracks k.csv
run tracks_every   --seed 7 --steps 60 --tracks k.csv --tracks-every 7
run summary        --seed 8 --steps 250 --summary m.csv
run summary_stdout --seed 8 --steps 250 --summary -
run frames         --seed 9 --steps 40 --frames f --every 10
run all_outputs    --seed 10 --steps 90 --csv s.csv --agents-out a.csv --chemical-out c.txt --png p.png --trails-out t.csv --summary m.csv
run no_output      --seed 11 --steps 100
# The world and the step, one parameter at a time.
run cell1          --seed 12 --steps 100 --cell-size 1 --agents 1000 --png p.png --csv s.csv
run cell2          --seed 13 --steps 100 --cell-size 2 --png p.png --csv s.csv
run cell3          --seed 14 --steps 100 --cell-size 3 --png p.png
run cell5          --seed 15 --steps 100 --cell-size 5 --png p.png
run cell10         --seed 16 --steps 100 --cell-size 10 --png p.png --csv s.csv
run centres_one    --seed 17 --steps 200 --centres one --csv s.csv --png p.png
run hill           --seed 18 --steps 200 --selection hill --csv s.csv --png p.png
run wiggle         --seed 19 --steps 200 --wiggle 30 --csv s.csv
run threshold0     --seed 20 --steps 200 --threshold 0 --csv s.csv
run threshold180   --seed 21 --steps 200 --threshold 180 --wiggle 180 --csv s.csv
run odd_size       --seed 22 --steps 100 --width 333 --height 250 --cell-size 3 --png p.png --csv s.csv
run no_agents      --seed 23 --steps 50 --agents 0 --csv s.csv --png p.png
run negative_agents --seed 23 --steps 10 --agents -5 --csv s.csv
run many_agents    --seed 24 --steps 20 --agents 20000 --summary m.csv --png p.png
run seed_max       --seed 4294967295 --steps 100 --csv s.csv
run zero_steps     --seed 25 --steps 0 --csv s.csv --png p.png --agents-out a.csv
run record_every   --seed 26 --steps 205 --record-every 10 --csv s.csv --summary m.csv
run average_from   --seed 27 --steps 300 --average-from 100 --summary m.csv
run frozen         --seed 28 --steps 3000 --agents 1 --stop-when-frozen 50 --csv s.csv --summary m.csv
# Sweeps.
run sweep_range    --seed 30 --steps 100 --sweep threshold=0:180:45 --results r.csv --jobs 1
run sweep_two_axes --seed 31 --steps 80 --sweep selection=roulette,hill --sweep centres=ten,one --results r.csv --jobs 2
run sweep_runs     --seed 32 --steps 60 --sweep agents=10,200 --runs 3 --results r.csv
run sweep_stdout   --seed 33 --steps 60 --sweep wiggle=0,90 --jobs 1
run sweep_cells    --seed 34 --steps 60 --sweep cell-size=1,4,7 --results r.csv
run sweep_series   --seed 35 --steps 70 --sweep threshold=10,50 --results r.csv --series-dir series --record-every 5
run sweep_keep     --seed 36 --steps 70 --sweep threshold=0:60:20 --results r.csv --keep-runs 0,2:3:1 --keep-dir keep
run sweep_frozen   --seed 37 --steps 2000 --agents 2 --sweep threshold=10,90 --stop-when-frozen 40 --average-from 10 --results r.csv
run sweep_seed_wrap --seed 4294967294 --steps 30 --sweep threshold=1,2,3 --results r.csv
prepare design 'printf "threshold,selection,agents\n10,hill,50\n90,roulette,300\n45,hill,0\n" > d.csv'
run design         --seed 38 --steps 90 --design d.csv --results r.csv
prepare design_runs 'printf "cell-size,wiggle\n2,5\n8,170\n" > d.csv'
run design_runs    --seed 39 --steps 50 --design d.csv --runs 2 --results r.csv --series-dir series
run shard0         --seed 40 --steps 60 --sweep threshold=0:100:20 --shard 0/3 --results r0.csv
run shard2         --seed 40 --steps 60 --sweep threshold=0:100:20 --shard 2/3 --results r2.csv
prepare merge "'$runner' --seed 41 --steps 60 --sweep threshold=0:100:20 --shard 0/2 --results a.csv 2>/dev/null; '$runner' --seed 41 --steps 60 --sweep threshold=0:100:20 --shard 1/2 --results b.csv 2>/dev/null"
run merge          merge --out all.csv b.csv a.csv
prepare resume "'$runner' --seed 42 --steps 60 --sweep threshold=10:60:10 --results full.csv 2>/dev/null; head -4 full.csv > r.csv.partial; rm -f full.csv full.csv.meta.json"
run resume         --seed 42 --steps 60 --sweep threshold=10:60:10 --results r.csv --resume
run plan           plan --seed 43 --steps 60 --sweep threshold=0:90:30 --sweep selection=roulette,hill --runs 2 --run 9
run plan_design    plan --seed 44 --design ../design/d.csv --run 1
# Messages.
run help           --help
run bad_cell       --cell-size 11
run bad_threshold  --threshold 181
run bad_wiggle     --wiggle -1
run bad_selection  --selection best
run bad_centres    --centres two
run bad_width      --width 0
run bad_height     --height 9000
run bad_seed       --seed 4294967296
run bad_steps      --steps -3
run bad_agents     --agents 10000001
run escape         --agents $'\e[31m'
run single_dash    -seed 7
run unknown        --colour red
run missing_value  --seed
run two_bad        --threshold x --wiggle y
run bad_sweep      --seed 1 --sweep colour=1,2
run bad_range      --seed 1 --sweep threshold=0:200:10
run sweep_no_seed  --sweep threshold=1,2
run summary_no_seed --summary m.csv
prepare bad_design 'printf "threshold,colour\n1,2\n" > d.csv'
run bad_design     --seed 1 --design d.csv
prepare design_is_results 'printf "threshold\n1\n" > d.csv'
run design_is_results --seed 1 --design d.csv --results d.csv
} > "$work/hashes"

case "$mode" in
  print) cat "$work/hashes" ;;
  --record) cp "$work/hashes" "$expected"; echo "$n configurations, $(wc -l <"$expected") outputs recorded in $expected" ;;
  --check)
    if diff -u "$expected" "$work/hashes"; then
      echo "$n configurations, $(wc -l <"$expected") outputs byte-identical"
    else
      echo "outputs differ from $expected (lines with - are expected, + are now)" >&2
      exit 1
    fi ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
