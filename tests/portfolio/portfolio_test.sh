#!/usr/bin/env bash
# solver-portfolio on this machine: the winner's output, UNKNOWN, errors,
# signals.  Usage: portfolio_test.sh PORTFOLIO SOLVER EXAMPLE
PORTFOLIO=$1 SOLVER_BIN=$2 EXAMPLE=$3
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
export SOLVER=$SOLVER_BIN

# The model of a real run, from a file and from standard input.
out=$("$PORTFOLIO" -j 4 --seeds 1..4 "$w/uf 50.cnf"); rc=$?
seed=$(sed -n '1s/^c portfolio: seed \([1-4]\)$/\1/p' <<<"$out")
[ "$rc" -eq 0 ] && [ -n "$seed" ] || fail "file: status $rc, output $(head -n 1 <<<"$out")"
[ -z "$seed" ] || expect_win file "$out" "$seed" "$w/uf 50.cnf"
check_left file
out=$("$PORTFOLIO" -j 2 --seeds 7..8 - <"$w/uf 50.cnf"); rc=$?
seed=$(sed -n '1s/^c portfolio: seed \([78]\)$/\1/p' <<<"$out")
[ "$rc" -eq 0 ] && [ -n "$seed" ] || fail "stdin: status $rc, output $(head -n 1 <<<"$out")"
[ -z "$seed" ] || expect_win stdin "$out" "$seed" "$w/uf 50.cnf"
check_left stdin

# The first answer stops the runs that would never end: seed 13 of 11..14.
make_fake sat-13 13 "uf 50.cnf"
out=$(SOLVER="$w/sat-13" timeout 20 "$PORTFOLIO" -j 4 --seeds 11..14 "$w/forever.cnf"); rc=$?
[ "$rc" -eq 0 ] || fail "halt: status $rc"
expect_win halt "$out" 13 "$w/uf 50.cnf"
check_left halt

# A run killed by a signal ends like one without a model: the others go
# on, and when none answers the portfolio says s UNKNOWN.  Seeds 1 and 2
# die by SIGKILL and SIGSEGV (without a core file), seed 3 answers late.
cat >"$w/killed" <<FAKE
#!/usr/bin/env bash
ulimit -c 0
case \${!#} in
  1) kill -KILL \$\$ ;;
  2) kill -SEGV \$\$ ;;
esac
sleep 0.5
exec '$SOLVER_BIN' "\${@:1:\$# - 2}" "\$(dirname "\$0")/uf 50.cnf" "\${!#}"
FAKE
chmod +x "$w/killed"
out=$(SOLVER="$w/killed" timeout 20 "$PORTFOLIO" -j 3 --seeds 1..3 "$w/uf 50.cnf"); rc=$?
[ "$rc" -eq 0 ] || fail "killed runs, one answers: status $rc"
expect_win "killed runs, one answers" "$out" 3 "$w/uf 50.cnf"
check_left "killed runs, one answers"
out=$(SOLVER="$w/killed" timeout 20 "$PORTFOLIO" -j 2 --seeds 1..2 "$w/uf 50.cnf"); rc=$?
[ "$rc" -eq 0 ] && [ "$out" = "s UNKNOWN" ] || fail "killed runs only: status $rc, output $(head -n 3 <<<"$out")"
check_left "killed runs only"

# Every seed ends without a model.
out=$("$PORTFOLIO" -j 3 --seeds 1..3 "$w/tiny unsat.cnf"); rc=$?
[ "$rc" -eq 0 ] && [ "$out" = "s UNKNOWN" ] || fail "unknown: status $rc, output $(head -n 3 <<<"$out")"
check_left unknown

# Errors: LABEL | expected text | command.
make_fake err-2 2 headerless.cnf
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
one run fails, others run on|"q/headerless.cnf:2: no header line|SOLVER="$w/err-2" pf -j 4 --seeds 1..4 "$w/forever.cnf"
no solver|solver not found|SOLVER="$w/none" pf "$w/uf 50.cnf"
no parallel|GNU parallel is not installed|PATH=/nonexistent "$BASH" "$PORTFOLIO" "$w/uf 50.cnf"
seed range reversed|bad seed range|pf --seeds 5..1 "$w/uf 50.cnf"
seed out of range|bad seed range|pf --seeds 1..2147483648 "$w/uf 50.cnf"
bad JOBS|JOBS|pf -j 0 "$w/uf 50.cnf"
unreachable host|cannot reach host ssh -p 1 |printf 'ssh -p 1 127.0.0.1\n' >"$base/dead"; pf --hosts "$base/dead" "$w/uf 50.cnf"
CASES

# A signal to the portfolio stops every run: it says "s UNKNOWN" and dies
# by that signal.  perl undoes the SIGINT that a shell ignores in its
# background jobs.
for sig in TERM INT HUP XCPU; do
  perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' "$PORTFOLIO" -j 2 "$w/forever.cnf" >"$base/out" &
  pid=$!
  for _ in $(seq 100); do
    [ "$(pgrep -c -f "$base/.*forever.cnf [0-9]")" -eq 2 ] && break
    sleep 0.1
  done
  [ "$(pgrep -c -f "$base/.*forever.cnf [0-9]")" -eq 2 ] || fail "$sig: the two runs had not started"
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
