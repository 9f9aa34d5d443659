#!/usr/bin/env bash
# The manual's pictures of runs, made by the program itself at every build
# so that none can go stale:
#   trail-N.png        the default world of seed 7 after N steps
#   threshold-T.png    the same world at angle threshold T after 5,000 steps
#   rule-R.png         hill climbing and roulette wheel after 5,000 steps
#   study_angle.png    the worked study (examples/study/run.sh), whole
#   threshold_selection.png  examples/python/threshold_selection.py
#
#   pictures.sh TORVELLA-SIM PYTHON-MODULE-DIR OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
sim=$1 python_dir=$2 out=$3
mkdir -p "$out"

for steps in 0 100 1000 10000; do
  "$sim" --seed 7 --steps "$steps" --png "$out/trail-$steps.png" 2>/dev/null
done
for threshold in 0 45 90 160; do
  "$sim" --seed 7 --steps 5000 --threshold "$threshold" --png "$out/threshold-$threshold.png" 2>/dev/null
done
for rule in roulette hill; do
  "$sim" --seed 7 --steps 5000 --selection "$rule" --png "$out/rule-$rule.png" 2>/dev/null
done

# The worked study as its page tells it: its own script, its own figure.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$root/examples/study/run.sh" "$sim" "$work/study" 2>/dev/null
cp "$work/study/angle.png" "$out/study_angle.png"
PYTHONPATH=$python_dir /usr/bin/python3 "$root/examples/python/threshold_selection.py" \
  --out "$out/threshold_selection.png" >/dev/null 2>&1
