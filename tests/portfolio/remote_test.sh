#!/usr/bin/env bash
# solver-portfolio with --hosts: the host is this machine, reached through
# an sshd of the test's own on a free port of 127.0.0.1, with generated keys.
# Skipped (status 77) when sshd, ssh or rsync are missing.
# Usage: remote_test.sh PORTFOLIO SOLVER EXAMPLE
PORTFOLIO=$1 SOLVER_BIN=$2 EXAMPLE=$3
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
sshd=$(command -v sshd || echo /usr/sbin/sshd)
for tool in "$sshd" ssh ssh-keygen rsync; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
# sshd wants its privilege separation directory.
mkdir -p /run/sshd 2>/dev/null || { echo "SKIP: cannot make /run/sshd"; exit 77; }

# Apart from $base, so that our sshd is not taken for a run left behind.
k=$(mktemp -d -p "$outer_tmp")
ssh-keygen -q -t ed25519 -N '' -f "$k/host_key" &&
  ssh-keygen -q -t ed25519 -N '' -f "$k/client_key" || exit 1
cp "$k/client_key.pub" "$k/authorized_keys"
login() {
  echo "ssh -p $1 -i $k/client_key -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR 127.0.0.1"
}
sshd_pid=
stop_sshd() { [ -z "$sshd_pid" ] || kill "$sshd_pid" 2>/dev/null; rm -rf "$k"; cleanup_base; }
trap stop_sshd EXIT
for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 30000))
  cat >"$k/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $k/host_key
AuthorizedKeysFile $k/authorized_keys
PidFile none
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
CONF
  "$sshd" -D -e -f "$k/sshd_config" 2>"$k/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 30); do
    $(login "$port") -o BatchMode=yes true 2>/dev/null && break 2
    kill -0 "$sshd_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$sshd_pid" 2>/dev/null; wait "$sshd_pid" 2>/dev/null; sshd_pid=
done
[ -n "$sshd_pid" ] || { echo "SKIP: no sshd of ours came up: $(tail -n 1 "$k/sshd.log")"; exit 77; }
login "$port" >"$base/hosts"
export SOLVER=$SOLVER_BIN

# The instance is sent to the host, the first answer stops the others there.
make_fake sat-13 13 "uf 50.cnf"
out=$(SOLVER="$w/sat-13" timeout 30 "$PORTFOLIO" -j 4 --seeds 11..14 --hosts "$base/hosts" "$w/forever.cnf"); rc=$?
[ "$rc" -eq 0 ] || fail "remote halt: status $rc"
expect_win "remote halt" "$out" 13 "$w/uf 50.cnf"
check_left "remote halt"

# Errors on the host: the solver's message names the user's file.
while IFS='|' read -r label text cmd; do
  out=$(eval "$cmd" 2>/dev/null); rc=$?
  expect_error "$label" "$rc" "$out" "$text"
  check_left "$label"
done <<'CASES'
remote no header|"q/headerless.cnf:2: no header line|timeout 30 "$PORTFOLIO" -j 2 --seeds 1..2 --hosts "$base/hosts" "$w/headerless.cnf"
no solver on the host|/nonexistent/solver: not found on host|SOLVER=/nonexistent/solver timeout 30 "$PORTFOLIO" -j 2 --seeds 1..2 --hosts "$base/hosts" "$w/uf 50.cnf"
one host unreachable|cannot reach host ssh -p 1 |{ cat "$base/hosts"; echo 'ssh -p 1 127.0.0.1'; } >"$base/two"; timeout 30 "$PORTFOLIO" --hosts "$base/two" "$w/uf 50.cnf"
CASES

finish
