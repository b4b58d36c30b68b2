# shellcheck shell=bash
# Shared by the Slurm tests: sourced with SOLVER_BIN, EXAMPLE and SCRIPTS
# (the project's scripts/) set.  It starts a private two-node cluster
# (cluster.sh) that stops on every exit, and a directory for the test whose
# unique name is how it finds the processes that it left (pgrep -f): the
# tasks' batch scripts and the commands they run name it on their command
# lines.  Exits 77 when the cluster cannot start here.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The tests work in their own directory: every path given becomes absolute.
abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
SOLVER_BIN=$(abs "$SOLVER_BIN") EXAMPLE=$(abs "$EXAMPLE") SCRIPTS=$(abs "$SCRIPTS")
[ -z "${CHECK_MODEL:-}" ] || CHECK_MODEL=$(abs "$CHECK_MODEL")
lib=$SCRIPTS/slurm_array.py

base=$(mktemp -d -p "${TMPDIR:-/tmp}" slurm-test.XXXXXX)
cluster=$(mktemp -d -p "${TMPDIR:-/tmp}" slurm-cluster.XXXXXX)
failures=0
# A child of this shell that a signal stops before it runs its command
# (a portfolio sent TERM the moment it is started) runs this shell's EXIT
# trap in bash: only this shell itself stops the cluster and cleans up.
# (BASHPID is not yet the child's own there; /proc/self is.)
cleanup() {
  local p self
  read -r self _ </proc/self/stat
  [ "$self" = "$$" ] || return 0
  bash "$here/cluster.sh" stop "$cluster"
  for p in $(pgrep -f "$base"); do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$base" "$cluster"
}
trap cleanup EXIT

bash "$here/cluster.sh" start "$cluster" $$ || exit $?
# shellcheck source=/dev/null
. "$cluster/env"
mkdir "$base/runs"
cd "$base" || exit 1
export slurm_parent=$base/runs slurm_poll=0.2 slurm_grace=2

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cp "$EXAMPLE" "$base/uf50.cnf"
# Every sign combination over 3 variables: no model, and every try spends
# all its flips, so a run goes on until it is stopped.
printf 'p cnf 3 8\n1 2 3 0\n-1 2 3 0\n1 -2 3 0\n1 2 -3 0\n-1 -2 3 0\n-1 2 -3 0\n1 -2 -3 0\n-1 -2 -3 0\n' >"$base/forever.cnf"
printf 'c no header\n1 2 0\n' >"$base/headerless.cnf"

# The test's submitting side, which dies with the test.
submitter=(python3 "$here/submit.py" "$lib")
! setpriv --pdeathsig KILL true 2>/dev/null || submitter=(setpriv --pdeathsig KILL "${submitter[@]}")
# submit OUT COMMAND...: runs it, its output in OUT.
submit() { local out=$1; shift; "${submitter[@]}" "$@" >"$out" 2>&1; }

# field OUT NAME: the rest of OUT's first line "NAME ...".
field() { sed -n "s/^$2 //p" "$1" | head -n 1; }

# wait_until SECONDS COMMAND...: polls COMMAND every 0.1 s.
wait_until() {
  local n=$(($1 * 10))
  shift
  until "$@" >/dev/null 2>&1; do
    n=$((n - 1))
    [ "$n" -gt 0 ] || return 1
    sleep 0.1
  done
}

queue_of() { squeue -h -j "$1" -o %i 2>/dev/null; }
running() { [ "$(squeue -h -r -j "$1" -t R -o %K 2>/dev/null | wc -l)" -ge "$2" ]; }

none_left() { ! pgrep -f "$base" >/dev/null; }

# check_gone LABEL JOB: the queue holds no task of JOB, no process of this
# test is left, and no run directory.
check_gone() {
  local left
  [ -z "$(queue_of "$2")" ] || fail "$1: job $2 is still in the queue: $(squeue -h -r -j "$2" 2>&1)"
  # A process that was just killed may take a moment to go.
  wait_until 5 none_left ||
    { left=$(pgrep -af "$base"); fail "$1: processes left: $left"; }
  [ -z "$(ls -A "$base/runs")" ] || fail "$1: run directory left: $(ls -A "$base/runs")"
}

finish() {
  if [ "$failures" -eq 0 ]; then echo "all slurm checks passed"; exit 0; fi
  echo "$failures check(s) failed"; exit 1
}
