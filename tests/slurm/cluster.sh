#!/usr/bin/env bash
# A private two-node Slurm cluster on this machine, for the tests: a munged,
# a slurmctld and two slurmd (nodes n1 and n2, one NodeName and Port each;
# Debian's build runs several slurmd on one host), all run as root without
# systemd, with every file they write in one directory.
#
#   cluster.sh start DIR [OWNER]   DIR: an empty directory of the caller's
#   cluster.sh stop DIR            (the caller removes it after stop)
#
# start exits 0 with the cluster up and both nodes idle; the file DIR/env
# then sets SLURM_CONF for the client commands (source it).  It exits 77
# with one "SKIP: ..." line when the cluster cannot come up here (not root,
# a program missing, a daemon that would not start), having stopped what
# it had started.  With OWNER, a process id, a watcher stops the cluster
# and removes DIR once OWNER is gone, so that a test killed outright leaves
# no daemon behind.
#
# stop cancels every job, shuts slurmctld and the slurmd down with
# `scontrol shutdown`, stops munged with `munged --stop`, waits until every
# pid file's process is gone (SIGKILL after a while) and ends the watcher.
# It may run more than once, and at the same time (a lock keeps one at a
# time).
#
# The ports are drawn at random from 20000-59999 and checked to be free, so
# that two test runs at once, each with its own cluster, do not collide; a
# daemon that fails to bind is retried on new ports.
set -u

# The daemons are in sbin, which a test environment may leave out.
PATH=$PATH:/usr/sbin:/sbin
here=$(cd "$(dirname "$0")" && pwd)
self=$here/$(basename "$0")

# CI sets SOLVER_REQUIRE_SLURM=1: there a cluster that cannot come up is a
# failure, not a skip, so that the Slurm tests cannot silently stop running.
skip() {
  if [ "${SOLVER_REQUIRE_SLURM:-0}" = 1 ]; then
    echo "FAIL: the test cluster is required here: $*"
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}

# wait_for SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds.
wait_for() {
  local n=$(($1 * 10))
  shift
  while ! "$@" >/dev/null 2>&1; do
    n=$((n - 1))
    [ "$n" -gt 0 ] || return 1
    sleep 0.1
  done
}

pid_in() { [ -s "$1" ] && cat "$1" 2>/dev/null; }
gone() { [ -z "$1" ] || ! kill -0 "$1" 2>/dev/null; }

# A port that nothing listens on (connecting fails at once).
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

write_conf() {
  local d=$1 ctld=$2 p1=$3 p2=$4 host
  host=$(hostname -s)
  cat >"$d/slurm.conf" <<CONF
ClusterName=$name
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$d/munge/munge.socket
StateSaveLocation=$d/state
SlurmdSpoolDir=$d/spool/%n
SlurmctldPidFile=$d/slurmctld.pid
SlurmdPidFile=$d/slurmd.%n.pid
SlurmctldLogFile=$d/slurmctld.log
SlurmdLogFile=$d/slurmd.%n.log
TmpFS=$d/tmp
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0
MpiDefault=none
ReturnToService=2
KillWait=2
MinJobAge=60
NodeName=n1 NodeHostname=$host NodeAddr=127.0.0.1 Port=$p1 CPUs=2 State=UNKNOWN
NodeName=n2 NodeHostname=$host NodeAddr=127.0.0.1 Port=$p2 CPUs=2 State=UNKNOWN
PartitionName=test Nodes=n1,n2 Default=YES MaxTime=INFINITE State=UP
PartitionName=short Nodes=n1,n2 MaxTime=1 State=UP
CONF
  printf 'export SLURM_CONF=%q\n' "$d/slurm.conf" >"$d/env"
}

# A daemon's log says that it has died or cannot bind its port.
failed() { grep -q -e 'fatal:' -e 'Address already in use' "$@" 2>/dev/null; }

# Our controller answers, not another test's that took the port first;
# or it has failed.
ours_answers() {
  failed "$1/slurmctld.log" ||
    SLURM_CONF=$1/slurm.conf scontrol show config 2>/dev/null | grep -q "^ClusterName *= $name\$"
}

# Both nodes are idle, or a slurmd has failed.
nodes_idle() {
  failed "$1"/slurmd.n?.log ||
    [ "$(SLURM_CONF=$1/slurm.conf sinfo -h -N -o '%N %t' 2>/dev/null | sort -u | tr '\n' ' ')" = "n1 idle n2 idle " ]
}

# One try with new ports: 0 up, 2 a port was taken, 1 another failure
# (the message in $reason).  The cluster's name is new as well.
try_start() {
  local d=$1 base p
  name=t$RANDOM$RANDOM
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    base=$((20000 + RANDOM % 13333 * 3))
    port_free "$base" && port_free $((base + 1)) && port_free $((base + 2)) && break
  done
  write_conf "$d" "$base" $((base + 1)) $((base + 2))
  rm -rf "$d/state" "$d/spool" "$d"/slurm*.log
  mkdir -p "$d/state" "$d/spool" "$d/tmp"
  slurmctld -f "$d/slurm.conf" 2>"$d/slurmctld.err" ||
    { reason="slurmctld: $(tail -n 1 "$d/slurmctld.err")"; return 1; }
  if ! wait_for 10 ours_answers "$d" || failed "$d/slurmctld.log"; then
    grep -q 'Address already in use' "$d/slurmctld.log" 2>/dev/null && return 2
    reason="slurmctld did not answer: $(tail -n 1 "$d/slurmctld.log" 2>/dev/null)"
    return 1
  fi
  for p in n1 n2; do
    slurmd -f "$d/slurm.conf" -N "$p" 2>"$d/slurmd.$p.err" ||
      { reason="slurmd $p: $(tail -n 1 "$d/slurmd.$p.err")"; return 1; }
  done
  if ! wait_for 20 nodes_idle "$d" || failed "$d"/slurmd.n?.log; then
    grep -q 'Address already in use' "$d"/slurmd.n?.log 2>/dev/null && return 2
    reason="the nodes did not come up: $(SLURM_CONF=$d/slurm.conf sinfo -h -N -o '%N %t %E' 2>&1 | tr '\n' ' ')"
    return 1
  fi
  return 0
}

start() {
  local d=$1 owner=${2:-} tool rc
  [ "$EUID" = 0 ] || skip "the test cluster runs its daemons as root"
  for tool in munged mungekey slurmctld slurmd sbatch squeue scancel scontrol sinfo; do
    command -v "$tool" >/dev/null ||
      skip "$tool is not installed (Debian: slurmctld slurmd slurm-client munge)"
  done
  [ -d "$d" ] || { echo "cluster.sh: no directory $d" >&2; exit 1; }
  d=$(cd "$d" && pwd)
  # munged wants its socket's directory, and every one above it, searchable
  # by all, and its key in a directory of its owner's alone.
  chmod 755 "$d"
  mkdir -m 755 "$d/munge"
  mkdir -m 700 "$d/munge-key"
  mungekey -c -k "$d/munge-key/munge.key" 2>"$d/mungekey.err" ||
    skip "mungekey: $(tail -n 1 "$d/mungekey.err")"
  munged --socket="$d/munge/munge.socket" --key-file="$d/munge-key/munge.key" \
    --pid-file="$d/munge/munged.pid" --log-file="$d/munge/munged.log" \
    --seed-file="$d/munge/munged.seed" 2>"$d/munged.err" ||
    skip "munged would not start: $(tail -n 1 "$d/munged.err")"
  if [ -n "$owner" ]; then
    # Detached, so that it outlives a test that is killed.
    setsid bash -c 'echo $$ >"$2/watcher.pid"
      while kill -0 "$3" 2>/dev/null && [ -d "$2" ]; do sleep 1; done
      rm -f "$2/watcher.pid"; bash "$1" stop "$2"; rm -rf "$2"' \
      watcher "$self" "$d" "$owner" </dev/null >/dev/null 2>&1 &
  fi
  for _ in 1 2 3; do
    try_start "$d"
    rc=$?
    [ "$rc" -eq 0 ] && return 0
    stop_daemons "$d"
    [ "$rc" -eq 2 ] || break
    reason="no free ports"
  done
  stop "$d"
  skip "the test cluster did not come up: $reason"
}

# Waits until the process of each pid file named is gone; SIGKILL after
# SECONDS.
reap() {
  local secs=$1 f p left
  shift
  wait_for "$secs" all_gone "$@" && return 0
  for f in "$@"; do
    p=$(pid_in "$f") && kill -KILL "$p" 2>/dev/null
  done
  left=1
  wait_for 5 all_gone "$@" && left=0
  return "$left"
}
all_gone() {
  local f
  for f in "$@"; do
    gone "$(pid_in "$f")" || return 1
  done
}

stop_daemons() {
  local d=$1 ctld pids=()
  export SLURM_CONF=$d/slurm.conf
  ctld=$(pid_in "$d/slurmctld.pid")
  if ! gone "$ctld"; then
    scancel --quiet --full --user=root 2>/dev/null
    wait_for 15 queue_empty
    scontrol shutdown >/dev/null 2>&1
  fi
  # Every slurmd stopped by the shutdown, or on its own if the controller
  # never reached it.
  for f in "$d/slurmctld.pid" "$d"/slurmd.n?.pid; do
    [ -e "$f" ] && pids+=("$f")
  done
  if ! wait_for 10 all_gone "${pids[@]}"; then
    for f in "${pids[@]}"; do
      p=$(pid_in "$f") && kill -TERM "$p" 2>/dev/null
    done
  fi
  reap 5 "${pids[@]}"
  # A step daemon outlives its slurmd only while its job ends; none may stay.
  for p in $(pgrep -f "slurmstepd.*$d" 2>/dev/null); do kill -KILL "$p" 2>/dev/null; done
}
queue_empty() { [ -z "$(squeue -h -o %i 2>/dev/null)" ]; }

stop() {
  local d=$1 w
  [ -d "$d" ] || return 0
  d=$(cd "$d" && pwd)
  exec 9>>"$d/stop.lock"
  flock 9
  # The watcher leads its own group: its sleep goes with it.
  w=$(pid_in "$d/watcher.pid") && kill -- "-$w" 2>/dev/null
  rm -f "$d/watcher.pid"
  [ -e "$d/slurm.conf" ] && stop_daemons "$d"
  if [ -S "$d/munge/munge.socket" ] && ! gone "$(pid_in "$d/munge/munged.pid")"; then
    munged --stop --socket="$d/munge/munge.socket" >/dev/null 2>&1
  fi
  reap 5 "$d/munge/munged.pid"
}

case ${1:-} in
  start) [ $# -ge 2 ] || exit 2; start "$2" "${3:-}" ;;
  stop) [ $# -ge 2 ] || exit 2; stop "$2" ;;
  *) echo "usage: cluster.sh start DIR [OWNER] | stop DIR" >&2; exit 2 ;;
esac
