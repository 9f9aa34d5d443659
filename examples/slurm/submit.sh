#!/bin/bash
# Submits a sweep as a job array of SHARDS tasks and the merge after it.
#
#   examples/slurm/submit.sh SHARDS OUTDIR SWEEP-OPTIONS...
#   examples/slurm/submit.sh 8 results/angle --seed 1 --steps 5000 \
#       --sweep threshold=0:180:15 --sweep selection=roulette,hill --runs 10
#
# Prints the two job ids: the array's and the merge's. When the merge job
# has finished, OUTDIR/results.csv holds one row per run.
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

array=$(sbatch --parsable --array="0-$((shards - 1))" "$here/sweep.sbatch" "$out" "$@")
array=${array%%;*}
merge=$(sbatch --parsable --dependency="afterok:$array" "$here/merge.sbatch" "$out")
merge=${merge%%;*}
echo "$array $merge"
