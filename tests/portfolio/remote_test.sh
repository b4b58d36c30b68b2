#!/usr/bin/env bash
# solver-portfolio with --hosts: the hosts are this machine under two names,
# 127.0.0.1 and 127.0.0.2, reached through an sshd of the test's own on a
# free port, with generated keys.  The sshd gives its sessions a TMPDIR of
# the test's, the hosts' temporary folder, which every ending must leave
# empty: the first answer, errors, SIGKILL of the portfolio, a lost network
# (its ssh processes stopped) and a dead sshd.
# Skipped (status 77) when sshd, ssh or python3 are missing.
# Usage: remote_test.sh PORTFOLIO SOLVER EXAMPLE
PORTFOLIO=$1 SOLVER_BIN=$2 EXAMPLE=$3
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
# shellcheck source=sshd.sh
. "$(dirname "$0")/sshd.sh"
export SOLVER=$SOLVER_BIN

# The solver processes on forever.cnf, here and on the hosts: each run's
# parent and its workers.
runs() { pgrep -c -f -- "--seeds=.* -- ($base/.*/forever.cnf|$host_tmp/.*/instance)\$"; }
# wait_runs LABEL N: until N solver processes are under way.
wait_runs() {
  local _
  for _ in $(seq 300); do
    [ "$(runs)" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "$1: $(runs) of $2 runs started"
  return 1
}

# wait_end LABEL PID: PID ends within 30 s, else it is killed.  Sets rc.
wait_end() {
  local _
  for _ in $(seq 300); do kill -0 "$2" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$2" 2>/dev/null; then
    fail "$1: still running after 30 s"
    kill -KILL "$2"
  fi
  wait "$2"
  rc=$?
}

# The instance is sent to both hosts, which take seeds 11..12 and 13..14;
# the answer of the second stops the first.
make_fake sat-13 13 "uf 50.cnf"
out=$(SOLVER="$w/sat-13" timeout 30 "$PORTFOLIO" -j 2 --seeds 11..14 --hosts "$base/two" "$w/forever.cnf"); rc=$?
[ "$rc" -eq 0 ] || fail "remote halt: status $rc"
expect_win "remote halt" "$out" 13 "$w/uf 50.cnf"
check_hosts "remote halt"

# Errors on the host: the solver's message names the user's file.
while IFS='|' read -r label text cmd; do
  out=$(eval "$cmd" 2>/dev/null); rc=$?
  expect_error "$label" "$rc" "$out" "$text"
  check_hosts "$label"
done <<'CASES'
remote no header|"q/headerless.cnf:2: no header line|timeout 30 "$PORTFOLIO" -j 2 --seeds 1..2 --hosts "$base/hosts" "$w/headerless.cnf"
no solver on the host|/nonexistent/solver: not found on host|SOLVER=/nonexistent/solver timeout 30 "$PORTFOLIO" -j 2 --seeds 1..2 --hosts "$base/hosts" "$w/uf 50.cnf"
one host unreachable|cannot reach host ssh -p 1 |{ cat "$base/hosts"; echo 'ssh -p 1 127.0.0.1'; } >"$base/dead"; timeout 30 "$PORTFOLIO" --hosts "$base/dead" "$w/uf 50.cnf"
CASES

# -j 0: every host's solver gets --jobs=0, all its cores, and the hosts
# share the seeds in proportion to their cores (here the same machine's).
cat >"$w/recorder" <<FAKE
#!/usr/bin/env bash
case " \$* " in *" --version "*|*" --list-options "*) exec '$SOLVER_BIN' "\$@" ;; esac
echo "\${*:1:\$# - 1} FILE" >>"\$(dirname "\$0")/calls"
echo "s UNKNOWN"
FAKE
chmod +x "$w/recorder"
out=$(SOLVER="$w/recorder" timeout 30 "$PORTFOLIO" -j 0 --seeds 1..4 --hosts "$base/two" "$w/forever.cnf"); rc=$?
[ "$rc" -eq 0 ] && [ "$out" = "s UNKNOWN" ] &&
  [ "$(sort "$w/calls" 2>&1)" = $'--jobs=0 --seeds=1..2 -- FILE\n--jobs=0 --seeds=3..4 -- FILE' ] ||
  fail "-j 0 on hosts: status $rc, output $out, runs $(cat "$w/calls" 2>&1)"
check_hosts "-j 0 on hosts"

# SIGKILL and SIGTERM of the portfolio while runs are under way on both
# hosts and on this machine (":"), each one solver --jobs, with one worker
# here and two on each host: the parents and workers of all three go.
# After SIGKILL their ssh processes die with the portfolio, and the hosts
# then end the runs and remove their files; SIGTERM stops them first and
# prints s UNKNOWN.  (The runs on forever.cnf name cc, which never ends:
# the solver's default list may hold its complete engine, which proves it
# at once.)
{ echo 1/:; sed 's|^|2/|' "$base/two"; } >"$base/three"
for sig in KILL TERM; do
  "$PORTFOLIO" --walks=cc --hosts "$base/three" "$w/forever.cnf" >"$base/out" 2>&1 &
  pid=$!
  wait_runs "$sig" 8
  kill -"$sig" "$pid"
  wait "$pid" 2>/dev/null
  rc=$?
  [ "$rc" -eq $((128 + $(kill -l "$sig"))) ] || fail "$sig: status $rc"
  [ "$sig" = KILL ] || [ "$(cat "$base/out")" = "s UNKNOWN" ] || fail "$sig: output $(head -n 3 "$base/out")"
  check_hosts "$sig"
done

# A lost network, as the hosts see it: the ssh processes here stop, so no
# byte comes through.  The hosts end the runs after 10 s of silence; once
# the ssh processes go on, the portfolio ends with an error.
"$PORTFOLIO" -j 1 --seeds 1..4 --walks=cc --hosts "$base/two" "$w/forever.cnf" >"$base/out" 2>/dev/null &
pid=$!
if wait_runs "lost network" 4; then
  clients=$(pgrep -f -- "-i $k/client_key")
  # shellcheck disable=SC2086  # a list of pids
  kill -STOP $clients
  for _ in $(seq 250); do
    [ -n "$(ls -A "$host_tmp")" ] || pgrep -f "$host_tmp" >/dev/null || break
    sleep 0.1
  done
  [ -z "$(ls -A "$host_tmp")" ] || fail "lost network: files left on the hosts after 25 s"
  # shellcheck disable=SC2086  # a list of pids
  kill -CONT $clients
fi
wait_end "lost network" "$pid"
expect_error "lost network" "$rc" "$(cat "$base/out")" "a run failed on host ssh -p $port "
check_hosts "lost network"

# The hosts' sshd killed, with its sessions, while runs are under way: the
# hosts end the runs, and the portfolio ends with an error that names a
# host.  (The last case: no sshd is left for another.)
"$PORTFOLIO" -j 1 --seeds 1..4 --walks=cc --hosts "$base/two" "$w/forever.cnf" >"$base/out" 2>/dev/null &
pid=$!
wait_runs "dead sshd" 4
# shellcheck disable=SC2046  # a list of pids
kill -KILL "$sshd_pid" $(pgrep -P "$sshd_pid")
wait "$sshd_pid" 2>/dev/null
sshd_pid=
wait_end "dead sshd" "$pid"
expect_error "dead sshd" "$rc" "$(cat "$base/out")" "a run failed on host ssh -p $port "
check_hosts "dead sshd"

finish
