#!/bin/bash
# Joins the shard results of a sweep into OUTDIR/results.csv, ordered by run
# index. Refuses (and writes nothing) when a run is missing or appears twice,
# for example because a shard failed.
#
#   sbatch --dependency=afterok:<array job id> merge.sbatch OUTDIR
#SBATCH --job-name=torvella-merge
#SBATCH --cpus-per-task=1
#SBATCH --output=torvella-merge-%j.out
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: sbatch merge.sbatch OUTDIR" >&2
  exit 2
fi
out=$1
sim=${TORVELLA_SIM:-torvella-sim}
exec "$sim" merge --out "$out/results.csv" "$out"/shard-*.csv
