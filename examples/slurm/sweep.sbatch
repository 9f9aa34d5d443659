#!/bin/bash
# One shard of a torvella-sim sweep per array task.
#
#   sbatch --array=0-7 sweep.sbatch OUTDIR SWEEP-OPTIONS...
#
# Task i of an array of n tasks runs the sweep's runs whose index modulo n
# is i and writes OUTDIR/shard-<i>.csv and OUTDIR/series/run-<k>.csv.
# The shard is resumed, so a task that is requeued or submitted again
# after a time-out only runs what its file still lacks. merge.sbatch joins
# the shards afterwards; submit.sh submits both.
#
# TORVELLA_SIM names the binary when it is not on PATH.
#SBATCH --job-name=torvella-sweep
#SBATCH --cpus-per-task=2
#SBATCH --output=torvella-sweep-%A_%a.out
#SBATCH --requeue
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: sbatch --array=0-N sweep.sbatch OUTDIR SWEEP-OPTIONS..." >&2
  exit 2
fi
out=$1
shift
sim=${TORVELLA_SIM:-torvella-sim}

first=${SLURM_ARRAY_TASK_MIN:-0}
count=$(( ${SLURM_ARRAY_TASK_MAX:-0} - first + 1 ))
index=$(( ${SLURM_ARRAY_TASK_ID:-0} - first ))
mkdir -p "$out"

# exec: Slurm's SIGTERM at a time limit or scancel then reaches the sweep,
# which keeps every finished row for the next --resume.
exec "$sim" "$@" --shard "$index/$count" --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --results "$out/shard-$index.csv" --series-dir "$out/series" --resume
