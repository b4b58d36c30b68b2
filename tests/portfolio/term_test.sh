#!/usr/bin/env bash
# SIGTERM at random moments from 0.2 to 1.0 s into a run over two ssh hosts
# (sshd.sh), which is every stage of it: the logins, the host side and the
# instance on their way, the runs' commands, the search (every second run
# with the complete engine among the walks).  Every run ends by
# the signal, with the one line s UNKNOWN and nothing on standard error,
# and leaves nothing: no process, no temporary file here nor in the hosts'
# TMPDIR.  TERM_RUNS runs (default 15); TERM_RUNS=150 makes it a stress run.
# Usage: term_test.sh PORTFOLIO SOLVER EXAMPLE
PORTFOLIO=$1 SOLVER_BIN=$2 EXAMPLE=$3
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
# shellcheck source=sshd.sh
. "$(dirname "$0")/sshd.sh"
export SOLVER=$SOLVER_BIN
runs=${TERM_RUNS:-15}

# Pigeonhole 11 into 10: no model, and the engine takes longer than a run
# here lasts, so that every second run has the engine's process to stop.
awk 'BEGIN {
  p = 11; h = 10; print "p cnf", p * h, p + h * p * (p - 1) / 2
  for (i = 0; i < p; i++) { s = ""; for (j = 1; j <= h; j++) s = s (i * h + j) " "; print s "0" }
  for (j = 1; j <= h; j++)
    for (i = 0; i < p; i++)
      for (k = i + 1; k < p; k++) print -(i * h + j), -(k * h + j), 0
}' >"$w/php11.cnf"

good=0
for ((i = 1; i <= runs; i++)); do
  before=$failures
  d=$(awk -v seed="$RANDOM" 'BEGIN { srand(seed); printf "%.3f", 0.2 + 0.8 * rand() }')
  # Odd runs: cc on a file without a model; even runs: the walks and the
  # engine on the pigeonhole file, under a time limit.
  if ((i % 2)); then
    run=(--walks=cc "$w/forever.cnf")
  else
    run=(-t 30 --walks=cc,prob,cdcl "$w/php11.cnf")
  fi
  "$PORTFOLIO" -j 1 --seeds 1..4 --hosts "$base/two" "${run[@]}" \
    >"$base/out" 2>"$base/err" &
  pid=$!
  sleep "$d"
  kill -TERM "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "run $i, TERM at $d s: still running 10 s after the signal"
    kill -KILL "$pid"
  fi
  wait "$pid"; rc=$?
  [ "$rc" -eq 143 ] || fail "run $i (${run[*]}), TERM at $d s: status $rc"
  [ "$(cat "$base/out")" = "s UNKNOWN" ] || fail "run $i, TERM at $d s: output $(head -n 3 "$base/out")"
  [ ! -s "$base/err" ] || fail "run $i, TERM at $d s: standard error $(head -n 3 "$base/err")"
  check_hosts "run $i, TERM at $d s"
  [ "$failures" -ne "$before" ] || good=$((good + 1))
done
echo "SIGTERM at 0.2 to 1.0 s over two hosts: $good of $runs runs ended with s UNKNOWN and status 143, nothing left"

finish
