#!/bin/bash
# Joins the shard results of a sweep into OUTDIR/results.csv, ordered by run
# index, once every shard is complete.
#
# submit.sh writes a copy of this script into the sweep's output directory
# (SHARDS and OUTDIR filled in) and submits it to start after the array
# has ended in any way: completed, failed, timed out or cancelled. When a
# shard is missing it merges nothing, names the missing shards and prints
# the one command that reruns them and this merge after them.
#SBATCH --job-name=torvella-merge
#SBATCH --cpus-per-task=1
#SBATCH --output=torvella-merge-%j.out
# PLACEHOLDERS for your cluster, as in sweep.sbatch:
##SBATCH --time=00:10:00        # PLACEHOLDER: a merge takes seconds
##SBATCH --mem=1G               # PLACEHOLDER: a little more than the results files
##SBATCH --partition=PARTITION  # PLACEHOLDER
##SBATCH --account=ACCOUNT      # PLACEHOLDER
set -euo pipefail

SHARDS=@SHARDS@
OUTDIR=@OUTDIR@

case "$SHARDS" in
  ''|*[!0-9]*) echo "merge.sbatch: SHARDS is not filled in; submit with submit.sh" >&2; exit 2 ;;
esac
sim=${TORVELLA_SIM:-torvella-sim}

missing=()
files=()
for ((i = 0; i < SHARDS; i++)); do
  if [ -e "$OUTDIR/shard-$i.done" ]; then files+=("$OUTDIR/shard-$i.csv"); else missing+=("$i"); fi
done
if [ ${#missing[@]} -gt 0 ]; then
  list=$(IFS=,; echo "${missing[*]}")
  echo "merge: shard(s) $list of $SHARDS did not finish; nothing was merged. Rerun them and this merge with:"
  echo "  sbatch --dependency=afterany:\$(sbatch --parsable --array=$list $OUTDIR/sweep.sbatch) $OUTDIR/merge.sbatch"
  exit 1
fi
"$sim" merge --out "$OUTDIR/results.csv" "${files[@]}"
echo "merge: $OUTDIR/results.csv holds every run of the $SHARDS shards"
