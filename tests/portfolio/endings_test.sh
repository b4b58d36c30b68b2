#!/usr/bin/env bash
# solver-portfolio at its endings: signals at every moment (start-up, the
# solver's start-up, the search, the copy of a model to a slow reader),
# to it alone and to its whole process group, SIGKILL, a FIFO without a
# writer, and output that cannot be written.  Whatever happens: at most one
# status line, no cut line, nothing left running, no temporary file left.
# Usage: endings_test.sh PORTFOLIO SOLVER EXAMPLE
PORTFOLIO=$1 SOLVER_BIN=$2 EXAMPLE=$3
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
export SOLVER=$SOLVER_BIN
command -v setsid >/dev/null || { echo "SKIP: setsid is not installed"; exit 77; }

# A model of 30000 variables, larger than a pipe holds: its copy blocks on a
# reader that does not read.
awk 'BEGIN { n = 30000; print "p cnf", n, n; for (i = 1; i <= n; i++) print i, -(i % n + 1), 0 }' >"$w/big.cnf"
make_fake sat-13 13 "uf 50.cnf"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# wait_end LABEL PID: PID, just sent a signal, ends within a few seconds,
# as counted from the signal (a loaded machine can stall any process for a
# moment); else it is killed.  Sets rc.
wait_end() {
  local start
  start=$(now_ms)
  while kill -0 "$2" 2>/dev/null && (( $(now_ms) - start < 10000 )); do sleep 0.05; done
  if kill -0 "$2" 2>/dev/null; then
    fail "$1: still running 10 s after the signal"
    kill -KILL "$2"
  fi
  wait "$2" 2>/dev/null
  rc=$?
  (( $(now_ms) - start < 5000 )) || fail "$1: took $(( $(now_ms) - start )) ms to end"
}

# wait_for LABEL WHAT COMMAND...: polls COMMAND (its output dropped) until
# it succeeds, for up to 20 s.
wait_for() {
  local label=$1 what=$2 start
  shift 2
  start=$(now_ms)
  until "$@" >/dev/null; do
    (( $(now_ms) - start < 20000 )) || { fail "$label: $what was not seen"; return 1; }
    sleep 0.02
  done
}

# expect_unknown_or_none LABEL OUTPUT: nothing, or the one line s UNKNOWN.
expect_unknown_or_none() {
  [ -z "$2" ] || [ "$2" = "s UNKNOWN" ] || fail "$1: output $(head -c 300 <<<"$2")"
}

# expect_whole LABEL OUTPUT: nothing, "s UNKNOWN", or a whole answer that is
# the single run of the seed it names, with nothing after it.
expect_whole() {
  local seed
  if grep -q '^s SATISFIABLE$' <<<"$2"; then
    seed=$(sed -n '1s/^c portfolio: seed \([0-9]*\)$/\1/p' <<<"$2")
    if [ -z "$seed" ]; then fail "$1: no seed line: $(head -n 2 <<<"$2")"; return; fi
    expect_win "$1" "$2" "$seed" "$w/uf 50.cnf"
  else
    expect_unknown_or_none "$1" "$2"
  fi
}

# SIGTERM to the portfolio alone at many moments, from its own start-up
# through the solver's to the search: within a second it ends by the
# signal.  (Runs on forever.cnf name cc, which never ends: the solver's
# default list may hold its complete engine, which proves it at once.)
for d in 0 0.01 0.03 0.06 0.1 0.15 0.2 0.25 0.3 0.4 0.6; do
  "$PORTFOLIO" -j 2 --walks=cc "$w/forever.cnf" >"$base/out" 2>/dev/null &
  pid=$!
  sleep "$d"
  kill -TERM "$pid"
  wait_end "TERM at $d s" "$pid"
  [ "$rc" -eq 143 ] || fail "TERM at $d s: status $rc"
  expect_unknown_or_none "TERM at $d s" "$(cat "$base/out")"
  check_left "TERM at $d s"
done

# SIGTERM to the whole process group, as timeout sends it: the checks of
# the options get it as well, and the answer of seed 13 may be on its way
# out at that moment.
# A portfolio that outlives the signal by 10 s is killed, and fails.
for d in 0.05 0.2 0.5 0.6 0.7 0.8 1.5; do
  out=$(SOLVER="$w/sat-13" timeout -k 10 -s TERM "$d" "$PORTFOLIO" -j 4 --seeds 11..14 "$w/forever.cnf" 2>/dev/null)
  [ $? -ne 137 ] || fail "group TERM at $d s: still running 10 s after the signal"
  expect_whole "group TERM at $d s" "$out"
  check_left "group TERM at $d s"
done

# A large model copied out to a reader that reads only once the signal is
# sent: a signal in the middle of the copy, to the portfolio alone or to
# its whole group, waits for the copy, and no "s UNKNOWN" follows the model.
mkfifo "$base/pipe"
for target in alone group; do
  rm -f "$base/go"
  sh -c "trap '' TERM; until [ -e '$base/go' ]; do sleep 0.05; done; exec cat" <"$base/pipe" >"$base/out" &
  reader=$!
  setsid "$PORTFOLIO" -j 2 --seeds 1..2 "$w/big.cnf" >"$base/pipe" 2>/dev/null &
  pid=$!
  wait_for "copy, $target" "the copy" pgrep -f "^cat -- $base/tmp/.*/out\."
  if [ "$target" = alone ]; then kill -TERM "$pid"; else kill -TERM -- "-$pid"; fi
  # The signal has had time to do harm before the copy can go on.
  sleep 0.3
  touch "$base/go"
  wait_end "copy, $target" "$pid"
  wait "$reader"
  [ "$rc" -eq 143 ] || fail "copy, $target: status $rc"
  expect_single "copy, $target" "$(cat "$base/out")" 1 2 "$w/big.cnf"
  check_left "copy, $target"
done

# SIGKILL cannot be caught, yet the solver and its workers die with the
# portfolio (parent-death signals, and the guard kills their process
# group), and the guard removes its directory.
for d in 0.05 0.15 0.25 1; do
  "$PORTFOLIO" -j 2 --walks=cc "$w/forever.cnf" >/dev/null 2>&1 &
  pid=$!
  sleep "$d"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  check_left "KILL at $d s"
done

# A FIFO that no one opens for writing: the portfolio waits in the read,
# and a signal or the time limit still ends it at once.
mkfifo "$w/nowriter.cnf"
"$PORTFOLIO" "$w/nowriter.cnf" >"$base/out" 2>/dev/null &
pid=$!
wait_for "FIFO TERM" "the read" pgrep -f -- "--seeds=.* -- $base/.*/nowriter.cnf"
kill -TERM "$pid"
wait_end "FIFO TERM" "$pid"
[ "$rc" -eq 143 ] && [ "$(cat "$base/out")" = "s UNKNOWN" ] ||
  fail "FIFO TERM: status $rc, output $(head -n 2 "$base/out")"
check_left "FIFO TERM"
out=$(timeout 20 "$PORTFOLIO" -t 0.3 "$w/nowriter.cnf"); rc=$?
[ "$rc" -eq 0 ] && [ "$out" = "s UNKNOWN" ] || fail "FIFO -t: status $rc, output $out"
check_left "FIFO -t"

# Output that cannot be written: a non-zero status, and one line on
# standard error naming the reason.  With SIGPIPE at its default the
# portfolio dies by it, silently, as the copy did.
# LABEL | status | stderr text | command.
while IFS='|' read -r label want text cmd; do
  eval "$cmd" 2>"$base/err"
  rc=$(cat "$base/rc")
  [ "$rc" -eq "$want" ] || fail "$label: status $rc, want $want"
  if [ -n "$text" ]; then
    [ "$(wc -l <"$base/err")" -eq 1 ] && grep -q "$text" "$base/err" ||
      fail "$label: standard error: $(head -n 3 "$base/err")"
  else
    [ ! -s "$base/err" ] || fail "$label: standard error: $(head -n 3 "$base/err")"
  fi
  check_left "$label"
done <<'CASES'
model to /dev/full|255|No space left on device|"$PORTFOLIO" --seeds 1..2 "$w/uf 50.cnf" >/dev/full; echo $? >"$base/rc"
unknown to /dev/full|255|No space left on device|"$PORTFOLIO" --seeds 1..2 "$w/tiny unsat.cnf" >/dev/full; echo $? >"$base/rc"
error line to /dev/full|255|No space left on device|"$PORTFOLIO" "$w/none.cnf" >/dev/full; echo $? >"$base/rc"
help to /dev/full|255|No space left on device|"$PORTFOLIO" --help >/dev/full; echo $? >"$base/rc"
closed stdout|255|standard output is closed|"$PORTFOLIO" --seeds 1..2 "$w/uf 50.cnf" >&-; echo $? >"$base/rc"
reader gone, SIGPIPE ignored|255|Broken pipe|(trap '' PIPE; "$PORTFOLIO" --seeds 1..2 "$w/big.cnf" | head -c 100 >/dev/null; echo "${PIPESTATUS[0]}" >"$base/rc")
reader gone|141||"$PORTFOLIO" --seeds 1..2 "$w/big.cnf" | head -c 100 >/dev/null; echo "${PIPESTATUS[0]}" >"$base/rc"
CASES

finish
