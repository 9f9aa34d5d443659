#!/bin/bash
# The worked study of the README: the angle threshold against the selection
# rule, 8 seeds each, 10,000 steps, with the runner alone; then its figure.
#
#   examples/study/run.sh [TORVELLA-SIM] [OUTDIR]     (default: build/sim/torvella-sim, study/)
#
# Writes OUTDIR/angle.csv (one row per run), OUTDIR/angle.csv.meta.json,
# OUTDIR/series/run-000000.csv ... (every 100th step), OUTDIR/kept/ (the
# end state of the first seed of every combination) and OUTDIR/angle.png.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sim=${1:-$here/../../build/sim/torvella-sim}
out=${2:-study}
mkdir -p "$out"

# Hill-climbing runs settle long before 10,000 steps: a run ends once its
# marked count has not changed for 500 steps. The first 2,000 steps, the
# transient, are left out of the mean and maximum.
"$sim" --seed 1 --steps 10000 --sweep threshold=0:180:10 --sweep selection=roulette,hill --runs 8 \
  --stop-when-frozen 500 --average-from 2000 --record-every 100 \
  --results "$out/angle.csv" --series-dir "$out/series" --keep-runs 0:37:1 --keep-dir "$out/kept"
/usr/bin/python3 "$here/plot.py" "$out/angle.csv" "$out/angle.png"
