#!/bin/bash
# One shard of a torvella-sim sweep per array task.
#
# submit.sh writes a copy of this script into the sweep's output directory
# with SHARDS, OUTDIR and SWEEP below filled in, and submits that copy:
#
#   sbatch --array=0-7 OUTDIR/sweep.sbatch
#
# Task i runs the sweep's runs whose index modulo SHARDS is i and writes
# OUTDIR/shard-<i>.csv and OUTDIR/series/run-<k>.csv; when its shard is
# complete it leaves OUTDIR/shard-<i>.done. The shard count is fixed here,
# not taken from the array's bounds, so a failed or timed-out task is
# rerun alone with
#
#   sbatch --array=2 OUTDIR/sweep.sbatch
#
# which runs exactly shard 2 again. The shard is resumed: a task that is
# requeued or submitted again only runs what its file still lacks.
#
# TORVELLA_SIM names the binary when it is not on PATH (sbatch passes the
# submitting shell's environment on).
#SBATCH --job-name=torvella-sweep
#SBATCH --cpus-per-task=2
#SBATCH --output=torvella-sweep-%A_%a.out
#SBATCH --requeue
# PLACEHOLDERS for your cluster: fill in and delete the first '#' of each
# line you need (Slurm reads only "#SBATCH" lines, and only those above the
# first command).
##SBATCH --time=02:00:00        # PLACEHOLDER: the longest one task may run
##SBATCH --mem=1G               # PLACEHOLDER: memory per task (a 404 x 404 world needs a few MB)
##SBATCH --partition=PARTITION  # PLACEHOLDER: the partition to run in
##SBATCH --account=ACCOUNT      # PLACEHOLDER: the account to charge
set -euo pipefail

SHARDS=@SHARDS@
OUTDIR=@OUTDIR@
SWEEP=(@SWEEP@)

case "$SHARDS" in
  ''|*[!0-9]*) echo "sweep.sbatch: SHARDS is not filled in; submit with submit.sh" >&2; exit 2 ;;
esac
index=${SLURM_ARRAY_TASK_ID:?sweep.sbatch runs as a task of a job array (sbatch --array=...)}
if [ "$index" -ge "$SHARDS" ]; then
  echo "sweep.sbatch: array task $index, but the sweep has shards 0 to $((SHARDS - 1)) only" >&2
  exit 2
fi
sim=${TORVELLA_SIM:-torvella-sim}
rm -f "$OUTDIR/shard-$index.done"

# Slurm's SIGTERM at a time limit or scancel reaches the sweep, which keeps
# every finished row for the next --resume; this script only waits for it.
"$sim" "${SWEEP[@]}" --shard "$index/$SHARDS" --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --results "$OUTDIR/shard-$index.csv" --series-dir "$OUTDIR/series" --resume &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null || true' TERM INT
status=0
wait "$pid" || status=$?
# A trapped signal ends the first wait early; wait for the sweep itself.
while kill -0 "$pid" 2>/dev/null; do wait "$pid" && status=0 || status=$?; done
if [ "$status" -eq 0 ]; then touch "$OUTDIR/shard-$index.done"; fi
exit "$status"
