#!/bin/bash
# Runs a sweep through a real one-node Slurm cluster on this machine, with
# one array task failing the first time, and checks that the merge names
# the missing shard and the command that reruns it, that this command
# reruns exactly that shard, and that the merged result then equals the
# same sweep run locally.
#
#   slurm_roundtrip.sh TORVELLA-SIM SOURCE-DIR
#
# The test starts munged, slurmctld and slurmd itself (no systemd), with a
# key, a slurm.conf naming this host and every state, spool and log file in
# a scratch directory, on loopback and on ports of its own; it submits the
# job array and the merge of examples/slurm/ and stops exactly the daemons
# it started, whatever happens. Exit 77 (skipped) only when Slurm or munge
# is not installed here.
set -euo pipefail

sim=$(readlink -f "$1")
src=$(readlink -f "$2")

for tool in munged mungekey slurmctld slurmd sbatch squeue sinfo scontrol scancel; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed; scripts/deps.sh installs slurm-wlm and munge (scripts/deps.d/slurm.list)"
    exit 77
  fi
done
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: slurmd must run as root to start jobs, and this test runs as $(id -un)"
  exit 77
fi

work=$(mktemp -d /tmp/torvella-slurm-XXXXXX)
chmod 700 "$work"
daemons=()   # "name:pid" of every daemon this script started
jobs_submitted=""

stop_daemons() {
  local status=$?
  set +e
  if [ "$status" -ne 0 ] && [ -n "$jobs_submitted" ]; then
    scancel $jobs_submitted 2>/dev/null
    sleep 2
  fi
  # Last started, first stopped: slurmd, slurmctld, then munged.
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    local name=${daemons[i]%%:*} pid=${daemons[i]#*:}
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
      echo "$name ($pid) did not stop; killing it"
      kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
  done
  if [ "$status" -ne 0 ]; then
    echo "--- failed; the logs:"
    for f in "$work"/*.log "$work"/jobs/*.out; do
      [ -e "$f" ] && { echo "--- $f"; tail -n 25 "$f"; }
    done
  fi
  rm -rf "$work"
  exit "$status"
}
trap stop_daemons EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() { echo "FAILED: $*"; exit 1; }

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.5
  done
}

host=$(hostname -s)
cpus=$(nproc)
# Ports of its own, so that a Slurm already on this machine or a second
# run of this test does not answer.
ctld_port=$((20000 + RANDOM % 20000))
slurmd_port=$((ctld_port + 1))

# --- munge ------------------------------------------------------------------
mkdir -m 700 "$work/munge"
mungekey --create --keyfile="$work/munge/munge.key" >/dev/null
chmod 600 "$work/munge/munge.key"
munged --foreground --force --key-file="$work/munge/munge.key" --socket="$work/munge/munge.socket" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
  --log-file="$work/munged.log" 2>>"$work/munged.stderr.log" &
daemons+=("munged:$!")
wait_for 20 test -S "$work/munge/munge.socket" || fail "munged did not start"

# --- slurm ------------------------------------------------------------------
mkdir -p "$work/state" "$work/spool" "$work/jobs" "$work/out"
export SLURM_CONF=$work/slurm.conf
cat > "$SLURM_CONF" <<CONF
ClusterName=torvellatest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/munge.socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
KillWait=5
MinJobAge=600
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=100 State=UNKNOWN
PartitionName=torvella Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF

# -D keeps each daemon in the foreground of a background job, so $! is the
# daemon itself; their own logs name every file they use.
slurmctld -D -c -f "$SLURM_CONF" 2>>"$work/slurmctld.stderr.log" &
daemons+=("slurmctld:$!")
wait_for 30 scontrol ping || fail "slurmctld did not answer"
slurmd -D -f "$SLURM_CONF" -N "$host" 2>>"$work/slurmd.stderr.log" &
daemons+=("slurmd:$!")
node_idle() { sinfo -h -N -n "$host" -o %t | grep -qx 'idle'; }
wait_for 60 node_idle || fail "the node did not become idle: $(sinfo -h -N -o '%N %t %E' 2>&1)"
echo "cluster up: $host, slurmctld on port $ctld_port"

# --- the sweep ---------------------------------------------------------------
sweep=(--seed 4242 --steps 300 --agents 80 --sweep threshold=0:90:30 --sweep selection=roulette,hill --runs 2)
# Shard 2 of 3 fails until $work/allow-2 exists, as a task would on a node
# that went away.
cat > "$work/sim-wrapper.sh" <<WRAP
#!/bin/bash
for a in "\$@"; do
  if [ "\$a" = 2/3 ] && [ ! -e "$work/allow-2" ]; then echo "shard 2 fails this time" >&2; exit 1; fi
done
exec "$sim" "\$@"
WRAP
chmod +x "$work/sim-wrapper.sh"
export TORVELLA_SIM=$work/sim-wrapper.sh
cd "$work/jobs"
read -r array merge < <(bash "$src/examples/slurm/submit.sh" 3 "$work/out" "${sweep[@]}")
jobs_submitted="$array $merge"
echo "submitted array job $array and merge job $merge"

job_state() { scontrol -o show job "$1" | grep -o 'JobState=[A-Z_]*' | cut -d= -f2 | sort -u | tr '\n' ' '; }
# Waits until job $1 (all its tasks) has ended; prints its states.
wait_ended() {
  local end=$((SECONDS + 300)) state
  while :; do
    state=$(job_state "$1")
    case "$state" in
      *PENDING*|*RUNNING*|*CONFIGURING*|*COMPLETING*|*REQUEUE*|'') ;;
      *) echo "$state"; return 0 ;;
    esac
    [ "$SECONDS" -lt "$end" ] || fail "job $1 did not end in time ($state): $(squeue 2>&1)"
    sleep 1
  done
}

# The merge runs after the array whatever its ending, and refuses.
state=$(wait_ended "$merge")
[ "$state" = "FAILED " ] || fail "the merge with a shard missing ended '$state', not FAILED"
array_states=$(scontrol -o show job "$array" | grep -o 'JobState=[A-Z_]*' | sort | uniq -c | tr -s ' ' | tr '\n' ' ')
echo "first attempt: array tasks$array_states"
report=$work/jobs/torvella-merge-$merge.out
cat "$report"
grep -q "shard(s) 2 of 3 did not finish" "$report" || fail "the merge did not name shard 2 as missing"
[ ! -e "$work/out/results.csv" ] || fail "a refused merge wrote results.csv"
rerun=$(grep -o 'sbatch --dependency=.*' "$report") || fail "the merge printed no rerun command"

# The printed command, as a user would paste it.
before=$(ls "$work"/jobs/torvella-sweep-*.out)
touch "$work/allow-2"
merge=$(eval "$rerun")
merge=${merge##* }
merge=${merge%%;*}
jobs_submitted="$jobs_submitted $merge"
echo "resubmitted: merge job $merge"
state=$(wait_ended "$merge")
[ "$state" = "COMPLETED " ] || fail "the merge after the rerun ended '$state': $(cat "$work/jobs/torvella-merge-$merge.out")"
cat "$work/jobs/torvella-merge-$merge.out"
# Exactly one task ran again, array task 2 of a new array job.
new=$(comm -13 <(echo "$before") <(ls "$work"/jobs/torvella-sweep-*.out))
[ "$(echo "$new" | wc -l)" -eq 1 ] && [[ "$new" == *_2.out ]] || fail "the rerun ran other tasks than 2: $new"
ls "$work/out"

# --- compare with the same sweep run here ---------------------------------------
"$sim" "${sweep[@]}" --jobs 2 --results "$work/local.csv" 2>/dev/null
strip() { sed 's/,[^,]*$//' "$1"; }
diff <(strip "$work/local.csv") <(strip "$work/out/results.csv") || fail "the merged results differ from the local sweep"
rows=$(($(wc -l < "$work/out/results.csv") - 1))
[ "$rows" -eq 16 ] || fail "$rows rows, not 16"
series=$(ls "$work/out/series" | grep -c '^run-[0-9]\{6\}\.csv$')
[ "$series" -eq 16 ] || fail "$series series files, not 16"
[ -s "$work/out/shard-2.csv.meta.json" ] || fail "shard 2 has no provenance file"
echo "PASSED: 3 array tasks, one failing until resubmitted alone, and a merge on Slurm gave the 16 rows of the local sweep"
