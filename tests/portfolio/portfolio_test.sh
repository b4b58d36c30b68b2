#!/usr/bin/env bash
# solver-portfolio on this machine: the winner's output, UNKNOWN, errors,
# signals.  Usage: portfolio_test.sh PORTFOLIO SOLVER EXAMPLE
PORTFOLIO=$1 SOLVER_BIN=$2 EXAMPLE=$3
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
export SOLVER=$SOLVER_BIN

# The model of a real run, from a file and from standard input, with the
# solver's default walks: the single run of the seed and walk it names.
out=$("$PORTFOLIO" -j 4 --seeds 1..4 "$w/uf 50.cnf"); rc=$?
[ "$rc" -eq 0 ] || fail "file: status $rc, output $(head -n 1 <<<"$out")"
expect_single file "$out" 1 4 "$w/uf 50.cnf"
check_left file
out=$("$PORTFOLIO" -j 2 --seeds 7..8 - <"$w/uf 50.cnf"); rc=$?
[ "$rc" -eq 0 ] || fail "stdin: status $rc, output $(head -n 1 <<<"$out")"
expect_single stdin "$out" 7 8 "$w/uf 50.cnf"
check_left stdin

# The solver's answer, with the line of its seed first: seed 13 of 11..14.
make_fake sat-13 13 "uf 50.cnf"
out=$(SOLVER="$w/sat-13" timeout 20 "$PORTFOLIO" -j 4 --seeds 11..14 "$w/forever.cnf"); rc=$?
[ "$rc" -eq 0 ] || fail "halt: status $rc"
expect_win halt "$out" 13 "$w/uf 50.cnf"
check_left halt

# A worker killed by a signal does not end the portfolio: the solver notes
# it, and the other seed goes on to its end (a budget of some seconds, so
# that a loaded machine, where every look at the processes is slow, still
# finds both workers under way).  With cc alone, whose note names no walk.
"$PORTFOLIO" -j 2 --seeds 1..2 --walks=cc --tries=1 --cutoff=80000000 "$w/forever.cnf" >"$base/out" &
pid=$!
for _ in $(seq 100); do searching forever.cnf 2 && break; sleep 0.1; done
victim=$(search_pids forever.cnf | sed -n 2p)
if [ -n "$victim" ]; then
  kill -KILL "$victim"
  wait "$pid"; rc=$?
  [ "$rc" -eq 0 ] && [ "$(sed 's/seed [12]:/seed N:/' "$base/out")" = \
    "c portfolio: seed N: the worker was killed by signal 9 (Killed)"$'\n'"s UNKNOWN" ] ||
    fail "killed worker: status $rc, output $(head -n 3 "$base/out")"
else
  fail "killed worker: the workers had not started"
  kill "$pid"; wait "$pid"
fi
check_left "killed worker"
# A solver killed by a signal, as for memory, ends like one without a model.
cat >"$w/killed" <<FAKE
#!/usr/bin/env bash
case " \$* " in *" --version "*|*" --list-options "*) exec '$SOLVER_BIN' "\$@" ;; esac
ulimit -c 0
kill -SEGV \$\$
FAKE
chmod +x "$w/killed"
out=$(SOLVER="$w/killed" timeout 20 "$PORTFOLIO" -j 2 --seeds 1..2 "$w/uf 50.cnf"); rc=$?
[ "$rc" -eq 0 ] && [ "$out" = "s UNKNOWN" ] || fail "killed solver: status $rc, output $(head -n 3 <<<"$out")"
check_left "killed solver"

# Unit propagation refutes the formula: the first run answers at once.
out=$(timeout 10 "$PORTFOLIO" -j 3 --seeds 1..3 "$w/tiny unsat.cnf"); rc=$?
[ "$rc" -eq 0 ] && [ "$(tail -n 1 <<<"$out")" = "s UNSATISFIABLE" ] ||
  fail "refuted: status $rc, output $(head -n 3 <<<"$out")"
check_left refuted

# Errors: LABEL | expected text | command.
pf() { timeout 20 "$PORTFOLIO" "$@"; }
while IFS='|' read -r label text cmd; do
  out=$(eval "$cmd" 2>/dev/null); rc=$?
  expect_error "$label" "$rc" "$out" "$text"
  check_left "$label"
done <<'CASES'
missing file|none.cnf: no such file|pf "$w/none.cnf"
directory|not a readable file|pf "$w"
no header|"q/headerless.cnf:2: no header line|pf --seeds 1..3 "$w/headerless.cnf"
no header on stdin|<stdin>:2: no header line|pf --seeds 1..3 - <"$w/headerless.cnf"
no solver|solver not found|SOLVER="$w/none" pf "$w/uf 50.cnf"
seed range reversed|bad seed range|pf --seeds 5..1 "$w/uf 50.cnf"
seed out of range|bad seed range|pf --seeds 1..2147483648 "$w/uf 50.cnf"
bad JOBS|JOBS|pf -j x "$w/uf 50.cnf"
negative JOBS|JOBS|pf -j -1 "$w/uf 50.cnf"
unreachable host|cannot reach host ssh -p 1 |printf 'ssh -p 1 127.0.0.1\n' >"$base/dead"; pf --hosts "$base/dead" "$w/uf 50.cnf"
CASES

# A signal to the portfolio stops every run: it says "s UNKNOWN" and dies
# by that signal.  perl undoes the SIGINT that a shell ignores in its
# background jobs.  (A walk that never ends: the solver's default list may
# hold its complete engine, which proves forever.cnf at once.)
for sig in TERM INT HUP XCPU; do
  perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' "$PORTFOLIO" -j 2 --walks=cc "$w/forever.cnf" >"$base/out" &
  pid=$!
  for _ in $(seq 100); do searching forever.cnf 2 && break; sleep 0.1; done
  searching forever.cnf 2 || fail "$sig: the two workers had not started"
  kill -"$sig" "$pid"
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$sig: still running 5 s after the signal"
    kill -KILL "$pid"
  fi
  wait "$pid" 2>/dev/null; rc=$?
  [ "$rc" -eq $((128 + $(kill -l "$sig"))) ] || fail "$sig: status $rc"
  [ "$(cat "$base/out")" = "s UNKNOWN" ] || fail "$sig: output $(head -n 3 "$base/out")"
  check_left "$sig"
done

finish
