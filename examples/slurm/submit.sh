#!/bin/bash
# Submits a sweep as a job array of SHARDS tasks and the merge after it.
#
#   examples/slurm/submit.sh SHARDS OUTDIR SWEEP-OPTIONS...
#   examples/slurm/submit.sh 8 results/angle --seed 1 --steps 5000 \
#       --sweep threshold=0:180:15 --sweep selection=roulette,hill --runs 10
#
# Writes OUTDIR/sweep.sbatch and OUTDIR/merge.sbatch, copies of the scripts
# beside this one with the shard count, OUTDIR and the options filled in,
# and submits them; prints the two job ids, the array's and the merge's.
# When the merge job has finished, OUTDIR/results.csv holds one row per
# run, or the merge's output names the shards to rerun and how.
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: submit.sh SHARDS OUTDIR SWEEP-OPTIONS..." >&2
  exit 2
fi
shards=$1
out=$2
shift 2
case "$shards" in
  ''|*[!0-9]*|0) echo "submit.sh: SHARDS must be a whole number of 1 or more, not '$shards'" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Every value shell-quoted, so that the copies run exactly these options.
quoted_out=$(printf '%q' "$out")
quoted_sweep=$(printf '%q ' "$@")
fill() {
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
      SHARDS=@SHARDS@) echo "SHARDS=$shards" ;;
      OUTDIR=@OUTDIR@) echo "OUTDIR=$quoted_out" ;;
      'SWEEP=(@SWEEP@)') echo "SWEEP=($quoted_sweep)" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done < "$1"
}
fill "$here/sweep.sbatch" > "$out/sweep.sbatch"
fill "$here/merge.sbatch" > "$out/merge.sbatch"
rm -f "$out"/shard-*.done

array=$(sbatch --parsable --array="0-$((shards - 1))" "$out/sweep.sbatch")
array=${array%%;*}
merge=$(sbatch --parsable --dependency="afterany:$array" "$out/merge.sbatch")
merge=${merge%%;*}
echo "$array $merge"
