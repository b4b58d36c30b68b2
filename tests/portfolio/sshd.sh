# shellcheck shell=bash
# An sshd of the test's own, for the tests of runs on ssh hosts: sourced
# after common.sh.  The hosts are this machine under two names, 127.0.0.1
# and 127.0.0.2, on a free port, with generated keys; the sshd gives its
# sessions a TMPDIR of the test's, host_tmp, the hosts' temporary folder.
# Sets port, k (the keys, apart from $base so that the sshd is not taken
# for a run left behind), host_tmp, and the hosts files $base/hosts (one
# host) and $base/two (both); stops the sshd on exit.  Exits 77 when sshd,
# ssh or python3 are missing or no sshd comes up.
sshd=$(command -v sshd || echo /usr/sbin/sshd)
for tool in "$sshd" ssh ssh-keygen python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
# sshd wants its privilege separation directory.
mkdir -p /run/sshd 2>/dev/null || { echo "SKIP: cannot make /run/sshd"; exit 77; }
k=$(mktemp -d -p "$outer_tmp")
ssh-keygen -q -t ed25519 -N '' -f "$k/host_key" &&
  ssh-keygen -q -t ed25519 -N '' -f "$k/client_key" || exit 1
cp "$k/client_key.pub" "$k/authorized_keys"
host_tmp=$base/host-tmp
mkdir "$host_tmp"
# login PORT N: the ssh command for 127.0.0.N.
login() {
  echo "ssh -p $1 -i $k/client_key -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR 127.0.0.$2"
}
sshd_pid=
stop_sshd() {
  main_shell || return 0  # see cleanup_base
  [ -z "$sshd_pid" ] || kill "$sshd_pid" 2>/dev/null
  rm -rf "$k"
  cleanup_base
}
trap stop_sshd EXIT
with_test=()
setpriv --pdeathsig KILL true 2>/dev/null && with_test=(setpriv --pdeathsig KILL)
for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 30000))
  cat >"$k/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
ListenAddress 127.0.0.2
HostKey $k/host_key
AuthorizedKeysFile $k/authorized_keys
PidFile none
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
SetEnv TMPDIR=$host_tmp
CONF
  # Should the test itself be killed, its sshd goes with it.
  "${with_test[@]}" "$sshd" -D -e -f "$k/sshd_config" 2>"$k/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 30); do
    $(login "$port" 1) -o BatchMode=yes true 2>/dev/null &&
      $(login "$port" 2) -o BatchMode=yes true 2>/dev/null && break 2
    kill -0 "$sshd_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$sshd_pid" 2>/dev/null; wait "$sshd_pid" 2>/dev/null; sshd_pid=
done
[ -n "$sshd_pid" ] || { echo "SKIP: no sshd of ours came up: $(tail -n 1 "$k/sshd.log")"; exit 77; }
login "$port" 1 >"$base/hosts"
{ login "$port" 1; login "$port" 2; } >"$base/two"

# check_hosts LABEL: nothing left here, nor on the hosts.
check_hosts() {
  check_left "$1"
  [ -z "$(ls -A "$host_tmp")" ] || fail "$1: files left on the hosts: $(ls -A "$host_tmp")"
}
