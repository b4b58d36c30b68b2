#!/usr/bin/env bash
# solver-portfolio-remote, the host side of a remote run, on its own: the
# command's status and its private directory, the file it receives, and its
# end when the connection ends (end of input, silence, a signal), which
# takes the command's whole process group and the directory with it.
# Usage: remote_side_test.sh PORTFOLIO SOLVER EXAMPLE
PORTFOLIO=$1 SOLVER_BIN=$2 EXAMPLE=$3
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
remote=$(dirname "$PORTFOLIO")/solver-portfolio-remote
for tool in python3 perl; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# What the portfolio sends: a byte a second.
beat() { while printf .; do sleep 1; done 2>/dev/null; }
# ready_dir FILE: the directory that the ready line in FILE names.
ready_dir() {
  perl -ne 'print pack "H*", $1 if /^solver-portfolio-remote: ready [1-9][0-9]* ([0-9a-f]+)$/' "$1"
}

# The command's exit status, in a fresh directory of $TMPDIR that it gets
# as TMPDIR and PORTFOLIO_DIR, named by the ready line, gone afterwards.
# LABEL | status | command for sh -c.
while IFS='|' read -r label want cmd; do
  out=$(timeout 30 python3 "$remote" sh -c "$cmd" < <(beat) 2>"$base/err"); rc=$?
  [ "$rc" -eq "$want" ] || fail "$label: status $rc, want $want"
  dir=$(head -n 1 <<<"$out")
  [[ $dir == "$TMPDIR"/* && $out == "$dir"$'\n'"$dir"* ]] ||
    fail "$label: directory $dir, PORTFOLIO_DIR $(sed -n 2p <<<"$out")"
  [ "$(ready_dir "$base/err")" = "$dir" ] || fail "$label: ready line $(head -n 1 "$base/err")"
  check_left "$label"
done <<'CASES'
status 0|0|echo "$TMPDIR"; echo "$PORTFOLIO_DIR"; : >"$TMPDIR/file"
status 5|5|echo "$TMPDIR"; echo "$PORTFOLIO_DIR"; exit 5
killed by SIGKILL|137|echo "$TMPDIR"; echo "$PORTFOLIO_DIR"; kill -KILL $$
CASES

# With -r the input starts with a file, which the command finds whole
# (any bytes, no newline at its end) in its directory as instance.
{ cat "$EXAMPLE"; printf 'x\0y\n\377z'; } >"$base/sent"
out=$({ wc -c <"$base/sent"; cat "$base/sent"; beat; } |
  timeout 30 python3 "$remote" -r sh -c 'cmp "$PORTFOLIO_DIR/instance" "$1" && echo same' sh "$base/sent" 2>/dev/null); rc=$?
[ "$rc" -eq 0 ] && [ "$out" = same ] || fail "-r: status $rc, output $out"
check_left "-r"

# The end of the connection: the command and a child it started in the
# background are gone, and so is the directory, at once (or 10 to 11 s
# after the last byte, when the input falls silent but stays open).  Both
# run a script of $w, so that check_left sees them.
printf 'while :; do sleep 1; done\n' >"$w/idle"
# LABEL | input | signal | least ms | most ms.
while IFS='|' read -r label input sig least most; do
  exec {in}< <(eval "$input")
  feeder=$!
  start=$(now_ms)
  python3 "$remote" sh -c 'sh "$1" & sh "$1"' sh "$w/idle" <&"$in" 2>/dev/null &
  pid=$!
  exec {in}<&-
  if [ -n "$sig" ]; then
    sleep 1
    kill -"$sig" "$pid"
  fi
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"; rc=$?
  ms=$(( $(now_ms) - start ))
  kill "$feeder" 2>/dev/null
  [ "$rc" -eq 2 ] || fail "$label: status $rc, want 2"
  (( ms >= least && ms <= most )) || fail "$label: ended after $ms ms, want $least to $most"
  check_left "$label"
done <<'CASES'
end of input|sleep 1||900|5000
SIGTERM|beat|TERM|900|5000
SIGHUP|beat|HUP|900|5000
silence after the last byte|printf .; sleep 1; printf .; sleep 1; printf .; exec sleep 60||11500|25000
CASES

finish
