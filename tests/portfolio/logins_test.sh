#!/usr/bin/env bash
# solver-portfolio --hosts without an sshd: PARALLEL_SSH is a stand-in for
# ssh that runs the login's command on this machine through a login shell
# (sh -c, as sshd does), after a pause as long as a slow login.  The hosts
# file's format and its N/ shares of the seeds, at most four logins to one
# host at a time, standard input sent to the hosts, and the login command
# as every shell here reads it.
# Usage: logins_test.sh PORTFOLIO SOLVER EXAMPLE
PORTFOLIO=$1 SOLVER_BIN=$2 EXAMPLE=$3
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }
export SOLVER=$SOLVER_BIN

# ssh HOST COMMAND: notes when it starts (in $LOGIN_LOG), waits for
# $LOGIN_PAUSE seconds, and runs COMMAND with the shell $LOGIN_SHELL.
cat >"$base/ssh" <<'FAKE'
#!/bin/sh
[ -z "$LOGIN_LOG" ] || date +%s%N >>"$LOGIN_LOG"
sleep "${LOGIN_PAUSE:-0}"
exec "${LOGIN_SHELL:-sh}" -c "$2"
FAKE
# A solver that notes the arguments of its run, the file's as FILE.
cat >"$w/recorder" <<FAKE
#!/usr/bin/env bash
case " \$* " in *" --version "*|*" --list-options "*) exec '$SOLVER_BIN' "\$@" ;; esac
echo "\${*:1:\$# - 1} FILE" >>"\$(dirname "\$0")/calls"
echo "s UNKNOWN"
FAKE
chmod +x "$base/ssh" "$w/recorder"
# (In $base: PARALLEL_SSH is split at blanks.)
export PARALLEL_SSH=$base/ssh

# Comments, blank lines and blanks around a line are skipped; N/ is the
# host's share of the seeds and its workers.
printf '# two logins to h\n\n  3/h  \n1/h\n' >"$base/shares"
rm -f "$w/calls"
out=$(SOLVER="$w/recorder" timeout 30 "$PORTFOLIO" --seeds 1..8 --hosts "$base/shares" "$w/forever.cnf"); rc=$?
[ "$rc" -eq 0 ] && [ "$out" = "s UNKNOWN" ] &&
  [ "$(sort "$w/calls" 2>&1)" = $'--jobs=1 --seeds=7..8 -- FILE\n--jobs=3 --seeds=1..6 -- FILE' ] ||
  fail "shares: status $rc, output $out, runs $(cat "$w/calls" 2>&1)"
check_left shares

# Six logins to one host: four at once, the others once one of them is in.
printf 'h\nh\nh\nh\nh\nh\n' >"$base/six"
rm -f "$base/starts"
out=$(LOGIN_LOG=$base/starts LOGIN_PAUSE=1 SOLVER="$w/recorder" timeout 30 "$PORTFOLIO" -j 1 \
  --seeds 1..6 --hosts "$base/six" "$w/forever.cnf"); rc=$?
starts=$(awk 'NR == 1 { t = $1 } { printf "%d ", ($1 - t) / 1e8 }' "$base/starts")
read -r -a at <<<"$starts"
[ "$rc" -eq 0 ] && [ "${#at[@]}" -eq 6 ] && (( at[3] < 5 && at[4] >= 9 && at[5] >= 9 )) ||
  fail "four at once: status $rc, logins started at $starts (tenths of a second)"
check_left "four at once"

# Standard input is saved and sent to the hosts; an error in it names it
# as the solver does.
printf 'h\nh\n' >"$base/two"
out=$(timeout 30 "$PORTFOLIO" -j 1 --seeds 1..4 --hosts "$base/two" - <"$w/uf 50.cnf"); rc=$?
[ "$rc" -eq 0 ] || fail "stdin: status $rc"
expect_single stdin "$out" 1 4 "$w/uf 50.cnf"
check_left stdin
out=$(timeout 30 "$PORTFOLIO" -j 1 --seeds 1..4 --hosts "$base/two" - <"$w/headerless.cnf"); rc=$?
expect_error "stdin, no header" "$rc" "$out" "<stdin>:2: no header line"
check_left "stdin, no header"

# The login's command is one word to every shell that may be a login shell.
for shell in sh dash bash zsh ksh csh tcsh fish; do
  command -v "$shell" >/dev/null || continue
  out=$(LOGIN_SHELL=$shell SOLVER="$w/recorder" timeout 30 "$PORTFOLIO" -j 1 --seeds 1..2 \
    --hosts "$base/two" "$w/forever.cnf"); rc=$?
  [ "$rc" -eq 0 ] && [ "$out" = "s UNKNOWN" ] || fail "$shell: status $rc, output $out"
  check_left "$shell"
done

finish
