# shellcheck shell=bash
# Shared by the portfolio tests: sourced with PORTFOLIO, SOLVER_BIN and
# EXAMPLE set.  Every test works in its own directory, whose unique name is
# how it finds the processes it left (pgrep -f), and whose inner folder has
# a space, '$', ';', quotes and braces, which no shell on the way may read
# as anything but a name.
set -u

outer_tmp=${TMPDIR:-/tmp}
base=$(mktemp -d -p "$outer_tmp")
w="$base/a b\$x;y'z{}\"q"
mkdir -p "$w" "$base/tmp"
export TMPDIR=$base/tmp
failures=0

# A child of this shell that a signal stops before it runs its command
# (a portfolio sent TERM the moment it is started) runs this shell's EXIT
# trap in bash: only this shell itself cleans up.  (BASHPID is not yet the
# child's own there; /proc/self is.)
main_shell() { local self; read -r self _ </proc/self/stat; [ "$self" = "$$" ]; }
cleanup_base() {
  local p
  main_shell || return 0
  for p in $(pgrep -f "$base"); do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$base"
}
trap cleanup_base EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cp "$EXAMPLE" "$w/uf 50.cnf"
printf 'p cnf 1 2\n1 0\n-1 0\n' >"$w/tiny unsat.cnf"
# Every sign combination over 3 variables: no model, and every try spends
# all its flips, so a run goes on until it is stopped.
printf 'p cnf 3 8\n1 2 3 0\n-1 2 3 0\n1 -2 3 0\n1 2 -3 0\n-1 -2 3 0\n-1 2 -3 0\n1 -2 -3 0\n-1 -2 -3 0\n' >"$w/forever.cnf"
printf 'c no header\n1 2 0\n' >"$w/headerless.cnf"

# make_fake NAME SEED FILE: a solver that answers as the parallel mode
# would for seed SEED on FILE (in $w) when the seed range it is given holds
# SEED: after a pause, so that other runs have started, it prints
# "c portfolio: seed SEED" and the real single run of SEED.  Any other range
# is searched on forever.cnf with cc (unless a walk is given), which never
# ends.  The options are passed on; the checks of the options (--version,
# --list-options) go to the real solver.
make_fake() {
  cat >"$w/$1" <<FAKE
#!/usr/bin/env bash
real='$SOLVER_BIN' d=\$(dirname "\$0") opts=() range=
case " \$* " in *" --version "*|*" --list-options "*) exec "\$real" "\$@" ;; esac
while [ \$# -gt 0 ]; do
  case \$1 in
    --seeds=*) range=\${1#--seeds=} ;;
    --jobs=*) ;;
    --) break ;;
    *) opts+=("\$1") ;;
  esac
  shift
done
if [ "\${range%..*}" -le $2 ] && [ $2 -le "\${range#*..}" ]; then
  sleep 0.5
  echo "c portfolio: seed $2"
  exec "\$real" "\${opts[@]}" "\$d/$3" $2
fi
exec "\$real" --jobs=1 --seeds="\$range" --walk=cc "\${opts[@]}" -- "\$d/forever.cnf"
FAKE
  chmod +x "$w/$1"
}

# search_pids FILE: the solver processes on FILE (a name in $w) of the
# parallel mode, the parent first and then its workers.
search_pids() {
  local all p parent=''
  all=$(pgrep -f -- "--seeds=.* -- $base/.*/$1\$")
  for p in $all; do
    grep -qx -- "$(ps -o ppid= -p "$p" | tr -d ' ')" <<<"$all" || parent=$p
  done
  [ -z "$parent" ] || { echo "$parent"; pgrep -P "$parent"; }
}
# searching FILE N: the solver searches FILE with N workers.
searching() { [ "$(search_pids "$1" | wc -l)" -ge $(($2 + 1)) ]; }

# No run of ours may be left, nor a temporary file.
check_left() {
  local left _
  # A process that was just killed may take a moment to go, longer on a
  # loaded machine.
  for _ in $(seq 50); do
    left=$(pgrep -af "$base") || break
    sleep 0.1
  done
  [ -z "$left" ] || fail "$1: processes left: $left"
  [ -z "$(ls -A "$TMPDIR")" ] || fail "$1: temporary files left: $(ls -A "$TMPDIR")"
}

# expect_win LABEL OUTPUT SEED FILE: OUTPUT is the comment naming SEED and
# then, unchanged, the single run of the solver on FILE with SEED.
expect_win() {
  local want
  want=$(printf 'c portfolio: seed %s\n' "$3"; "$SOLVER_BIN" "$4" "$3")
  [ "$2" = "$want" ] || fail "$1: output differs from seed $3's single run: $(head -n 3 <<<"$2")"
}

# parse_head LINE: head_seed and head_walk (empty when it names none) from
# the line "c portfolio: seed N[ walk W]"; fails for any other line.
parse_head() {
  [[ $1 =~ ^c\ portfolio:\ seed\ (-?[0-9]+)(\ walk\ ([^ ]+))?$ ]] || return 1
  head_seed=${BASH_REMATCH[1]} head_walk=${BASH_REMATCH[3]}
}

# expect_single LABEL OUTPUT FIRST LAST FILE [OPTION...]: OUTPUT is the line
# that names a seed of FIRST..LAST (and a walk, unless the run's walks are
# cc alone), then exactly the single run `solver [--walk=W] OPTION... FILE
# SEED`.  Fails, after telling, when it is not.
expect_single() {
  local label=$1 out=$2 first=$3 last=$4 file=$5
  shift 5
  if ! parse_head "$(head -n 1 <<<"$out")" || (( head_seed < first || head_seed > last )); then
    fail "$label: no line of a seed of $first..$last: $(head -n 2 <<<"$out")"
    return 1
  fi
  [ "$(tail -n +2 <<<"$out")" = "$("$SOLVER_BIN" ${head_walk:+"--walk=$head_walk"} "$@" "$file" "$head_seed")" ] || {
    fail "$label: output differs from the single run of seed $head_seed${head_walk:+, walk $head_walk}: $(head -n 3 <<<"$out")"
    return 1
  }
}

# expect_error LABEL STATUS OUTPUT [TEXT]: 255 and one line "c error: ...",
# containing TEXT when it is given.
expect_error() {
  [ "$2" -eq 255 ] || fail "$1: status $2, want 255"
  [ "$(wc -l <<<"$3")" -eq 1 ] && [[ $3 == "c error: "* ]] ||
    fail "$1: not one 'c error:' line: $3"
  [ -z "${4:-}" ] || [[ $3 == *"$4"* ]] || fail "$1: message lacks '$4': $3"
}

finish() {
  if [ "$failures" -eq 0 ]; then echo "all portfolio checks passed"; exit 0; fi
  echo "$failures check(s) failed"; exit 1
}
