#!/usr/bin/env bash
# solver-portfolio options: those passed on reach every run, -t bounds the
# whole portfolio, both exit conventions, --walks alternates the walks and
# names them so that the printed run can be repeated alone, -v gives the
# winner's verbose lines, --version; bad options.
# Usage: options_test.sh PORTFOLIO SOLVER EXAMPLE
PORTFOLIO=$1 SOLVER_BIN=$2 EXAMPLE=$3
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
export SOLVER=$SOLVER_BIN
"$SOLVER_BIN" --tries=1 "$w/uf 50.cnf" >/dev/null 2>&1 ||
  { echo "SKIP: this solver takes no options"; exit 77; }
printf 'p cnf 2 2\n1 2 0\n0\n' >"$w/empty clause.cnf"
pf() { timeout 20 "$PORTFOLIO" "$@"; }

# A solver that notes its arguments, the file's as FILE, and knows no model.
cat >"$w/recorder" <<'FAKE'
#!/usr/bin/env bash
args=("${@:1:$# - 2}" FILE "${!#}")
echo "${args[*]}" >>"$(dirname "$0")/calls"
echo "s UNKNOWN"
FAKE
# A solver that always uses the competition's exit status.
cat >"$w/competition" <<FAKE
#!/bin/sh
exec '$SOLVER_BIN' --competition "\$@"
FAKE
chmod +x "$w/recorder" "$w/competition"

# The options and the walks reach every run, in the order of the list for
# each seed in turn (one job at a time keeps the order); without --walks,
# or with --walks=cc, no --walk option is passed at all.
while IFS='|' read -r label args want; do
  rm -f "$w/calls"
  # shellcheck disable=SC2086  # ARGS is a list of words
  out=$(SOLVER="$w/recorder" pf -j 1 $args "$w/forever.cnf"); rc=$?
  [ "$rc" -eq 0 ] && [ "$out" = "s UNKNOWN" ] || fail "$label: status $rc, output $out"
  got=$(tr '\n' ';' <"$w/calls" 2>/dev/null)
  [ "$got" = "$want" ] || fail "$label: runs $got, want $want"
  check_left "$label"
done <<'CASES'
two walks|--walks=cc,prob -n --tries=3 --cutoff 7 --competition --seeds 5..6|--walk=cc --no-model --tries=3 --cutoff=7 --competition FILE 5;--walk=prob --no-model --tries=3 --cutoff=7 --competition FILE 5;--walk=cc --no-model --tries=3 --cutoff=7 --competition FILE 6;--walk=prob --no-model --tries=3 --cutoff=7 --competition FILE 6;
walks in the order given|--walks=prob,cc --seeds=-1..0|--walk=prob FILE -1;--walk=cc FILE -1;--walk=prob FILE 0;--walk=cc FILE 0;
one other walk|--walks=prob --seeds 3..4 --tries=1 -v|--walk=prob --tries=1 --verbose FILE 3;--walk=prob --tries=1 --verbose FILE 4;
the default walk|--walks=cc --seeds 1..2 --no-model|--no-model FILE 1;--no-model FILE 2;
no walk option|--seeds 1..1 --cutoff=0 -n|--cutoff=0 --no-model FILE 1;
CASES

# The prob walk of the solver when it has one; else a stand-in that runs the
# default walk on another seed, which still tells the walks apart.
if "$SOLVER_BIN" --walk=prob "$w/uf 50.cnf" 1 >/dev/null 2>&1; then
  walk_solver=$SOLVER_BIN
else
  walk_solver=$w/walk-stand-in
  cat >"$w/walk-stand-in" <<FAKE
#!/usr/bin/env bash
seed=\${!#} args=("\${@:1:\$# - 1}")
[[ " \${args[*]} " != *" --walk=prob "* ]] || seed=\$((seed + 1000))
exec '$SOLVER_BIN' "\${args[@]/--walk=prob/--walk=cc}" "\$seed"
FAKE
  chmod +x "$w/walk-stand-in"
fi
# The output after the comment line is exactly the single run of the seed
# and the walk that it names.
for walks in cc,prob prob,cc prob; do
  out=$(SOLVER=$walk_solver pf -j 4 --seeds 1..4 --walks="$walks" "$w/uf 50.cnf"); rc=$?
  head=$(head -n 1 <<<"$out")
  if [[ $rc -eq 0 && $head =~ ^c\ portfolio:\ seed\ ([1-4])\ walk\ (cc|prob)$ ]]; then
    seed=${BASH_REMATCH[1]} walk=${BASH_REMATCH[2]}
    [[ ,$walks, == *,$walk,* ]] || fail "--walks=$walks: ran walk $walk"
    [ "$(tail -n +2 <<<"$out")" = "$("$walk_solver" --walk="$walk" "$w/uf 50.cnf" "$seed")" ] ||
      fail "--walks=$walks: output differs from the single run of seed $seed, walk $walk"
  else
    fail "--walks=$walks: status $rc, first line $head"
  fi
  check_left "--walks=$walks"
done

# Options reach the runs of the real solver, and the output is the single
# run with the same options.
out=$(pf -n -j 2 --seeds 1..2 "$w/uf 50.cnf"); rc=$?
seed=$(sed -n '1s/^c portfolio: seed \([12]\)$/\1/p' <<<"$out")
if [ "$rc" -eq 0 ] && [ -n "$seed" ]; then
  [ "$(tail -n +2 <<<"$out")" = "$("$SOLVER_BIN" -n "$w/uf 50.cnf" "$seed")" ] ||
    fail "-n: output differs from the single run: $out"
  ! grep -q '^v ' <<<"$out" || fail "-n: value lines printed"
else
  fail "-n: status $rc, output $(head -n 2 <<<"$out")"
fi

# -v: the winner's output carries its verbose lines (the first of them
# names the solver); its answer is the single run's.
out=$(pf -v -j 2 --seeds 1..2 "$w/uf 50.cnf"); rc=$?
seed=$(sed -n '1s/^c portfolio: seed \([12]\)$/\1/p' <<<"$out")
if [ "$rc" -eq 0 ] && [ -n "$seed" ]; then
  single=$("$SOLVER_BIN" -v "$w/uf 50.cnf" "$seed")
  [ "$(sed -n 2p <<<"$out")" = "$(head -n 1 <<<"$single")" ] ||
    fail "-v: the verbose lines are missing: $(head -n 3 <<<"$out")"
  [ "$(grep -v '^c ' <<<"$out")" = "$(grep -v '^c ' <<<"$single")" ] ||
    fail "-v: the answer differs from the single run of seed $seed"
else
  fail "-v: status $rc, output $(head -n 2 <<<"$out")"
fi

# --version: the portfolio's name and the version line of its solver.
out=$(pf --version); rc=$?
[ "$rc" -eq 0 ] && [ "$out" = "solver-portfolio with $("$SOLVER_BIN" --version | head -n 1)" ] ||
  fail "--version: status $rc, output $out"

# Exit conventions: LABEL | status | status line | arguments.
while IFS='|' read -r label want line args; do
  # shellcheck disable=SC2086  # ARGS is a list of words
  out=$(eval "pf -j 2 $args"); rc=$?
  [ "$rc" -eq "$want" ] || fail "$label: status $rc, want $want"
  grep -qx -e "$line" <<<"$out" || fail "$label: no line $line in $(head -n 3 <<<"$out")"
  [ "$(grep -c '^s ' <<<"$out")" -eq 1 ] || fail "$label: not one status line: $out"
  check_left "$label"
done <<'CASES'
model, competition|10|s SATISFIABLE|--competition --seeds 1..2 "$w/uf 50.cnf"
no model, competition|0|s UNKNOWN|--competition --tries=1 --cutoff=10 --seeds 1..3 "$w/forever.cnf"
empty clause, competition|20|s UNSATISFIABLE|--competition --seeds 1..2 "$w/empty clause.cnf"
empty clause|0|s UNSATISFIABLE|--seeds 1..2 "$w/empty clause.cnf"
time limit, competition|0|s UNKNOWN|--competition -t 0.5 "$w/forever.cnf"
a time limit the model beats|0|s SATISFIABLE|-t 60 --seeds 1..2 "$w/uf 50.cnf"
CASES
# A status 10 that was not asked for is not taken for an answer.
out=$(SOLVER="$w/competition" pf -j 2 --seeds 1..2 "$w/uf 50.cnf"); rc=$?
expect_error "unasked status 10" "$rc" "$out" "exited with status 10"

# Small budgets end every run soon; -t ends the portfolio, whose runs have
# no budget of their own, on time.
while IFS='|' read -r label limit_ms args; do
  start=$(date +%s%N)
  # shellcheck disable=SC2086  # ARGS is a list of words
  out=$(pf $args "$w/forever.cnf"); rc=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [ "$rc" -eq 0 ] && [ "$out" = "s UNKNOWN" ] || fail "$label: status $rc, output $out"
  (( ms < limit_ms )) || fail "$label: took $ms ms"
  check_left "$label"
done <<'CASES'
tiny budgets|10000|--tries=1 --cutoff=10 --seeds 1..20 -j 4
-t 1|6000|-t 1 -j 2
-t1, bundled|6000|-t1 -j 2
--time=0.5 with one job|5500|--time=0.5 -j 1
CASES
start=$(date +%s%N)
pf -t 1 -j 2 "$w/forever.cnf" >/dev/null
(( ($(date +%s%N) - start) / 1000000 >= 1000 )) || fail "-t 1: ended before its time"

# Options anywhere, GNU style.
out=$(pf "$w/uf 50.cnf" --seeds=1..2 -n -j2); rc=$?
[ "$rc" -eq 0 ] && [ "$(sed -n 2p <<<"$out")" = "s SATISFIABLE" ] && ! grep -q '^v ' <<<"$out" ||
  fail "options after the file: status $rc, output $(head -n 3 <<<"$out")"
out=$(pf --help); rc=$?
[ "$rc" -eq 0 ] && [[ $out == *--walks=LIST* && $out == *--competition* ]] || fail "--help: status $rc"

# Bad options: LABEL | text | arguments.  The portfolio's own errors end
# with the hint to its help, as the solver's do; a value that only the
# solver refuses is the solver's message.
hint=" (see 'solver-portfolio --help')"
while IFS='|' read -r label text args; do
  out=$(eval "pf $args" 2>/dev/null); rc=$?
  expect_error "$label" "$rc" "$out" "${text/HINT/$hint}"
  check_left "$label"
done <<'CASES'
unknown walk|--walks wants a comma-separated list of cc and prob: fooHINT|--walks=foo "$w/uf 50.cnf"
empty walk list|--walks wants|--walks= "$w/uf 50.cnf"
walk named twice|names a walk twice: prob,cc,probHINT|--walks=prob,cc,prob "$w/uf 50.cnf"
zero time|positive number of seconds: 0HINT|-t 0 "$w/uf 50.cnf"
time not a number|positive number of seconds: 1sHINT|--time=1s "$w/uf 50.cnf"
negative time|positive number of seconds: -1HINT|-t -1 "$w/uf 50.cnf"
cutoff not a number|--cutoff must be a non-negative integer: 1e3HINT|--cutoff=1e3 "$w/uf 50.cnf"
tries without a value|--tries needs a valueHINT|"$w/uf 50.cnf" --tries
option of the solver only|unknown option --walk=probHINT|--walk=prob "$w/uf 50.cnf"
a value the solver refuses|--tries|--tries=0 --seeds 1..2 "$w/uf 50.cnf"
CASES
out=$(pf "$w/uf 50.cnf" "$w/forever.cnf"); rc=$?
[ "$rc" -eq 255 ] && [[ $out == "c usage: "* ]] || fail "two files: status $rc, output $out"

finish
