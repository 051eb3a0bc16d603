#!/usr/bin/env bash
# The batch recipes of docs/batch.md on this machine, for real: a Slurm
# controller and node on localhost (munge for their keys) running a job
# array with --shard, and GNU parallel over ssh to 127.0.0.1 (an sshd of
# its own on a spare port, host key and key pair made here) with a shared
# folder and with --transferfile/--return. Then the union of each one's
# outputs and logs must hold every input exactly once, with the beats of a
# single -j run over the whole list.
#   tests/batch/cluster.sh [TOOL]     (as root; TASKS=4 FILES=40 by default)
# Every daemon is started and stopped here, in a temporary folder; every
# wait is for a state that can be seen (a key that decodes, a node that is
# idle, an empty queue, a login that works), or for a daemon's end.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=$(realpath "${1:-$root/build/native/bin/cadenz}")
tasks=${TASKS:-4}
files=${FILES:-40}

. "$root/scripts/deps.sh"
for p in $CADENZ_CLUSTER_PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || {
    echo "cluster.sh needs: $CADENZ_CLUSTER_PACKAGES (scripts/deps.sh: cadenz_install_deps cluster)" >&2
    exit 77
  }
done
[ "$(id -u)" -eq 0 ] || { echo "cluster.sh runs the daemons as root" >&2; exit 77; }

work=$(mktemp -d /tmp/cadenz-cluster.XXXXXX)
chmod 755 "$work"
pids=()
stop() {
  local status=$?
  # Only the daemons started here, by their own process ids.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # They are this shell's children: wait returns once each has ended.
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ $status -ne 0 ]; then
    echo "== failed; the daemons' logs:" >&2
    tail -n 20 "$work"/*.log >&2 2>/dev/null || true
  fi
  rm -rf "$work"
  exit $status
}
trap stop EXIT

# Blocks until the daemon of process id $4 writes a line matching $3 to
# its log $2 (each daemon says when it is ready), or ends without it.
wait_for_line() {
  local what=$1 log=$2 pattern=$3 pid=$4
  touch "$log"
  grep -q -m1 -E "$pattern" < <(tail -n +1 -F --pid="$pid" "$log" 2>/dev/null) || {
    echo "the daemon ended before $what" >&2
    return 1
  }
}

spare_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

took() {
  echo "   $1: $(( $(date +%s%N) / 1000000 - $2 )) ms"
}
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

echo "== $files inputs in folders below lib/"
cd "$work"
"$tool" -q --quality 1.0 demo demo >/dev/null
for i in $(seq 0 $(( files - 1 ))); do
  album="lib/artist$(( i % 3 ))/album $(( i % 5 ))"
  mkdir -p "$album"
  # Tempos and lengths that differ from file to file.
  sox demo/groove.wav "$album/track $i.wav" speed "0.$(( 80 + i % 20 ))" trim 0 $(( 3 + i % 4 ))
done
find lib -name '*.wav' -print0 | sort -z >list0
tr '\0' '\n' <list0 >list.txt

echo "== one run over the whole list (-j 4): the reference"
mkdir ref
start=$(now_ms)
"$tool" -q --files-from list.txt --keep-tree lib --no-audio --beats ref/ -j 4
took "reference" "$start"

# The union of the beat lists below `$1` and of the logs `$3...` (of the way `$2`) covers
# every input once and equals the reference.
check() {
  local out=$1 name=$2
  shift 2
  diff -r ref "$out" || { echo "$name: beats differ from the single run" >&2; return 1; }
  python3 - "$work/list.txt" "$name" "$@" <<'EOF'
import json, sys
listed = open(sys.argv[1]).read().split("\n")[:-1]
name, logs = sys.argv[2], sys.argv[3:]
seen = {}
for log in logs:
    for line in open(log, encoding="utf-8"):
        entry = json.loads(line)
        if entry["status"] == "done":
            seen[entry["path"]] = seen.get(entry["path"], 0) + 1
missing = [p for p in listed if p not in seen]
twice = [p for p, n in seen.items() if n != 1]
extra = [p for p in seen if p not in listed]
if missing or twice or extra:
    sys.exit(f"{name}: missing {missing[:3]}, twice {twice[:3]}, not listed {extra[:3]}")
print(f"   {name}: {len(seen)} inputs done once each, beats equal to the single run")
EOF
}

echo "== munge and Slurm on localhost"
dd if=/dev/urandom of=munge.key bs=1024 count=1 status=none
chmod 400 munge.key
munged --force --key-file="$work/munge.key" --socket="$work/munge.sock" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munged.seed" \
  --foreground 2>"$work/munged.out" &
pids+=($!)
# Its work threads start once its socket is there.
wait_for_line "munged to take requests" "$work/munged.out" "Created [0-9]+ work threads" "${pids[-1]}"

ctld_port=$(spare_port)
slurmd_port=$(spare_port)
mkdir -p state spool
cat >slurm.conf <<EOF
ClusterName=cadenz
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge.sock
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
ReturnToService=2
MpiDefault=none
SwitchType=switch/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
# Finished jobs stay known long enough to read their exit codes.
MinJobAge=3600
NodeName=cadenz1 NodeAddr=127.0.0.1 NodeHostname=$(hostname -s) CPUs=4 State=UNKNOWN
PartitionName=batch Nodes=cadenz1 Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$work/slurm.conf
slurmctld -D -i -f "$SLURM_CONF" >"$work/slurmctld.out" 2>&1 &
pids+=($!)
# Said as it takes the primary's role; sbatch retries a connection that
# comes a moment early.
wait_for_line "slurmctld to take control" "$work/slurmctld.log" "Running as primary controller" "${pids[-1]}"
slurmd -D -N cadenz1 -f "$SLURM_CONF" >"$work/slurmd.out" 2>&1 &
pids+=($!)

echo "== a Slurm job array of $tasks tasks, each its --shard of the list"
mkdir slurm-beats slurm-out
start=$(now_ms)
# --wait returns once every task has ended; the array waits in the queue
# until the node has registered.
job=$(sbatch --wait --parsable --array=0-$(( tasks - 1 )) -D "$work" -o "$work/slurm-out/%A_%a.out" \
  --wrap "'$tool' --files-from list.txt --shard \$SLURM_ARRAY_TASK_ID/\$SLURM_ARRAY_TASK_COUNT \
--keep-tree lib --no-audio --beats slurm-beats/ --log slurm.jsonl -j 1")
took "$tasks tasks (sbatch to an empty queue)" "$start"
codes=$(scontrol show job "$job" | grep -o 'ExitCode=[0-9:]*' | sort | uniq -c)
echo "   exit codes: $(echo $codes)"
[ "$(scontrol show job "$job" | grep -c 'ExitCode=0:0')" -eq "$tasks" ] || {
  cat slurm-out/*.out >&2
  exit 1
}
grep -h "succeeded" slurm-out/*.out | sort | uniq -c | sed "s/^ */   tasks: /"
check slurm-beats slurm slurm.jsonl

echo "== sshd on 127.0.0.1 for GNU parallel"
ssh_port=$(spare_port)
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/id"
cp id.pub authorized_keys
cat >sshd_config <<EOF
Port $ssh_port
ListenAddress 127.0.0.1
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
# GNU parallel opens a connection per job at once.
MaxStartups 100
MaxSessions 100
EOF
mkdir -p /run/sshd
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
pids+=($!)
ssh_cmd="ssh -p $ssh_port -i $work/id -o IdentitiesOnly=yes -o BatchMode=yes \
-o StrictHostKeyChecking=no -o UserKnownHostsFile=$work/known_hosts -o LogLevel=ERROR"
wait_for_line "sshd to listen" "$work/sshd.log" "Server listening on 127.0.0.1" "${pids[-1]}"
# Two logins to the one machine stand for two hosts.
printf '2/127.0.0.1\n2/localhost\n' >hosts

echo "== GNU parallel over ssh, with a shared folder"
mkdir shared-beats
start=$(now_ms)
# Ten inputs a job; each host appends to a log of its own name.
parallel --ssh "$ssh_cmd" --sshloginfile hosts -0 -a list0 -N 10 --halt now,fail=1 \
  "cd '$work' && '$tool' -q --keep-tree lib --no-audio --beats shared-beats/ \
--log shared-\$(hostname).jsonl -j 1 {}"
took "shared folder" "$start"
check shared-beats shared shared-*.jsonl

echo "== GNU parallel over ssh, with --transferfile and --return"
mkdir -p transfer-beats
start=$(now_ms)
# Each job gets its input in a folder of its own on the host and sends
# back the beat list and its line of the log; --cleanup removes the rest.
# rsync 3.2.4 and later protect remote names themselves: this parallel
# quotes them too, which breaks names with spaces, unless rsync is told to
# take its arguments the old way.
export RSYNC_OLD_ARGS=1
parallel --ssh "$ssh_cmd" --sshloginfile hosts -0 -a list0 --wd ... --halt now,fail=1 \
  --transferfile {} --return {.}.beats.txt --return {.}.jsonl --cleanup \
  "'$tool' -q --no-audio --beats {.}.beats.txt --log {.}.jsonl {}"
took "transfer and return" "$start"
# The returned files came back beside their inputs: moved into a tree of
# their own, and the logs merged into one.
(cd lib && find . -name '*.beats.txt' -print0 |
  while IFS= read -r -d '' f; do
    mkdir -p "../transfer-beats/$(dirname "$f")"
    mv "$f" "../transfer-beats/$f"
  done)
find lib -name '*.jsonl' -print0 | xargs -0 cat >transfer.jsonl
find lib -name '*.jsonl' -delete
check transfer-beats transfer transfer.jsonl

echo "== every way covered every input once, with the single run's beats"
