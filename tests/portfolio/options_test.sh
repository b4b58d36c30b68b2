#!/usr/bin/env bash
# solver-portfolio options: the solver's reach its run, under their long
# names, also one that the portfolio knows nothing of, and a bad one is the
# solver's own error before any run; -t bounds the whole portfolio, both
# exit conventions, --walks is the solver's walk list and the printed run
# can be repeated alone, -v gives the winner's verbose lines, --version;
# bad options.
# Usage: options_test.sh PORTFOLIO SOLVER EXAMPLE
PORTFOLIO=$1 SOLVER_BIN=$2 EXAMPLE=$3
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
export SOLVER=$SOLVER_BIN
"$SOLVER_BIN" --tries=1 "$w/uf 50.cnf" >/dev/null 2>&1 ||
  { echo "SKIP: this solver takes no options"; exit 77; }
printf 'p cnf 2 2\n1 2 0\n0\n' >"$w/empty clause.cnf"
pf() { timeout 20 "$PORTFOLIO" "$@"; }

# A solver that notes the arguments of its run, the file's as FILE, and
# knows no model; the checks of the options go to the real solver.
cat >"$w/recorder" <<FAKE
#!/usr/bin/env bash
case " \$* " in *" --version "*|*" --list-options "*) exec '$SOLVER_BIN' "\$@" ;; esac
args=("\${@:1:\$# - 1}" FILE)
echo "\${args[*]}" >>"\$(dirname "\$0")/calls"
echo "s UNKNOWN"
FAKE
# A solver that always uses the competition's exit status.
cat >"$w/competition" <<FAKE
#!/bin/sh
exec '$SOLVER_BIN' --competition "\$@"
FAKE
chmod +x "$w/recorder" "$w/competition"

# The options reach the run as the solver's parallel mode takes them, long
# names with their values after '=', in the order given; --walks (or --walk)
# is its --walk list, and without it no --walk option is passed at all, so
# that the run deals the solver's own default list.  -j 0 is every core, as
# the solver counts them.
while IFS='|' read -r label args want; do
  rm -f "$w/calls"
  # shellcheck disable=SC2086  # ARGS is a list of words
  out=$(SOLVER="$w/recorder" pf -j 1 $args "$w/forever.cnf"); rc=$?
  [ "$rc" -eq 0 ] && [ "$out" = "s UNKNOWN" ] || fail "$label: status $rc, output $out"
  got=$(tr '\n' ';' <"$w/calls" 2>/dev/null)
  [ "$got" = "$want" ] || fail "$label: runs $got, want $want"
  check_left "$label"
done <<'CASES'
two walks|--walks=cc,prob -n --tries=3 --cutoff 7 --competition --seeds 5..6|--jobs=1 --seeds=5..6 --walk=cc,prob --no-model --tries=3 --cutoff=7 --competition -- FILE;
walks in the order given|--walks=prob,cc --seeds=-1..0|--jobs=1 --seeds=-1..0 --walk=prob,cc -- FILE;
one other walk, by the solver's name|--walk prob --seeds 3..4 --tries=1 -v|--jobs=1 --seeds=3..4 --walk=prob --tries=1 --verbose -- FILE;
the default walk|--walks=cc --seeds 1..2 --no-model|--jobs=1 --seeds=1..2 --walk=cc --no-model -- FILE;
no walk option, prefixes, a bundle|--seeds 1..1 --cut=0 -nv --no-m|--jobs=1 --seeds=1..1 --cutoff=0 --no-model --verbose --no-model -- FILE;
every core|-j 0 --seeds 1..2|--jobs=0 --seeds=1..2 -- FILE;
every core, bundled|-nj0 --seeds 1..2|--jobs=0 --seeds=1..2 --no-model -- FILE;
CASES

# An option that only the solver knows, --frobnicate=N and its short -z
# for --zap, here a stand-in's: it is passed on by its long name, also when
# given by a prefix or in a bundle; a value that the solver refuses is its
# own error line, before any run.
cat >"$w/newopt" <<FAKE
#!/usr/bin/env bash
real='$SOLVER_BIN'
if [ "\$1" = --list-options ]; then
  "\$real" --list-options
  printf '%s\n' '--frobnicate - N' '--zap -z -'
  exit 0
fi
if [ "\${!#}" = --version ]; then
  rest=()
  for a in "\$@"; do
    case \$a in
      --frobnicate=*[!0-9]*) echo "c error: '--frobnicate' wants a number, not '\${a#*=}' (see 'solver --help')"; exit 255 ;;
      --frobnicate=*|--zap) ;;
      *) rest+=("\$a") ;;
    esac
  done
  exec "\$real" "\${rest[@]}"
fi
exec "\$(dirname "\$0")/recorder" "\$@"
FAKE
chmod +x "$w/newopt"
rm -f "$w/calls"
out=$(SOLVER="$w/newopt" pf --frob 3 -zn --seeds 1..1 -j1 "$w/forever.cnf"); rc=$?
[ "$rc" -eq 0 ] && [ "$out" = "s UNKNOWN" ] &&
  [ "$(cat "$w/calls")" = "--jobs=1 --seeds=1..1 --frobnicate=3 --zap --no-model -- FILE" ] ||
  fail "an option of the solver alone: status $rc, output $out, runs $(cat "$w/calls" 2>&1)"
rm -f "$w/calls"
out=$(SOLVER="$w/newopt" pf --frobnicate=x "$w/forever.cnf"); rc=$?
expect_error "a value of it that the solver refuses" "$rc" "$out" \
  "c error: '--frobnicate' wants a number, not 'x' (see 'solver --help')"
[ ! -e "$w/calls" ] || fail "a value that the solver refuses: a run started: $(cat "$w/calls")"
out=$(SOLVER="$w/newopt" pf --help); rc=$?
[ "$rc" -eq 0 ] && [[ $out == *"--frobnicate=N"* && $out == *"-z, --zap"* ]] ||
  fail "an option of the solver alone: not in --help: $out"
check_left "an option of the solver alone"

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
# run of the seed and walk it names with the same options.
out=$(pf -n -j 2 --seeds 1..2 "$w/uf 50.cnf"); rc=$?
[ "$rc" -eq 0 ] || fail "-n: status $rc, output $(head -n 2 <<<"$out")"
expect_single -n "$out" 1 2 "$w/uf 50.cnf" -n
! grep -q '^v ' <<<"$out" || fail "-n: value lines printed"

# -v: the winner's output carries its verbose lines (the first of them
# names the solver); its answer is the single run's.
out=$(pf -v -j 2 --seeds 1..2 "$w/uf 50.cnf"); rc=$?
if [ "$rc" -eq 0 ] && parse_head "$(head -n 1 <<<"$out")" && [[ $head_seed == [12] ]]; then
  seed=$head_seed
  single=$("$SOLVER_BIN" -v ${head_walk:+"--walk=$head_walk"} "$w/uf 50.cnf" "$seed")
  [ "$(sed -n 2p <<<"$out")" = "$(head -n 1 <<<"$single")" ] ||
    fail "-v: the verbose lines are missing: $(head -n 3 <<<"$out")"
  [ "$(grep -v '^c ' <<<"$out")" = "$(grep -v '^c ' <<<"$single")" ] ||
    fail "-v: the answer differs from the single run of seed $seed"
else
  fail "-v: status $rc, output $(head -n 2 <<<"$out")"
fi
# A walk with settings: its line still comes first, before the verbose
# lines, and names what the single run needs.
if "$SOLVER_BIN" --walk=prob:norestarts "$w/uf 50.cnf" 1 >/dev/null 2>&1; then
  out=$(pf -v -j 2 --seeds 1..2 --walks=prob:norestarts "$w/uf 50.cnf"); rc=$?
  seed=$(sed -n '1s/^c portfolio: seed \([12]\) walk prob:norestarts$/\1/p' <<<"$out")
  if [ "$rc" -eq 0 ] && [ -n "$seed" ]; then
    single=$("$SOLVER_BIN" -v --walk=prob:norestarts "$w/uf 50.cnf" "$seed")
    [ "$(grep -v '^c ' <<<"$out")" = "$(grep -v '^c ' <<<"$single")" ] ||
      fail "-v, walk with settings: the answer differs from the single run of seed $seed"
  else
    fail "-v, walk with settings: status $rc, output $(head -n 2 <<<"$out")"
  fi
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
no model, competition|0|s UNKNOWN|--competition --walks=cc --tries=1 --cutoff=10 --seeds 1..3 "$w/forever.cnf"
empty clause, competition|20|s UNSATISFIABLE|--competition --seeds 1..2 "$w/empty clause.cnf"
empty clause|0|s UNSATISFIABLE|--seeds 1..2 "$w/empty clause.cnf"
time limit, competition|0|s UNKNOWN|--competition --walks=cc -t 0.5 "$w/forever.cnf"
a time limit the model beats|0|s SATISFIABLE|-t 60 --seeds 1..2 "$w/uf 50.cnf"
CASES
# A cdcl member of the list, when the solver has its complete engine,
# proves that a formula has no model: s UNSATISFIABLE, with its status, and
# the single run of the seed that it names.
if "$SOLVER_BIN" --walk=cdcl "$w/forever.cnf" 2>/dev/null | grep -qx 's UNSATISFIABLE'; then
  for want in 0 20; do
    comp=()
    [ "$want" = 0 ] || comp=(--competition)
    out=$(pf -j 2 --walks=cc,cdcl "${comp[@]}" "$w/forever.cnf"); rc=$?
    seed=$(sed -n '1s/^c portfolio: seed \([0-9]*\) walk cdcl$/\1/p' <<<"$out")
    [ "$rc" -eq "$want" ] && [ -n "$seed" ] &&
      [ "$(tail -n +2 <<<"$out")" = "$("$SOLVER_BIN" --walk=cdcl "${comp[@]}" "$w/forever.cnf" "$seed")" ] ||
      fail "cdcl member, status $want: status $rc, output $(head -n 3 <<<"$out")"
    check_left "cdcl member, status $want"
  done
  # Without --walks the runs deal the solver's default list, which holds
  # the engine: a file that only the engine answers is answered, by one
  # worker (auto's turns) or two (the list's cdcl).
  for jobs in 1 2; do
    out=$(pf -j "$jobs" "$w/forever.cnf"); rc=$?
    read -r seed walk < <(sed -n '1s/^c portfolio: seed \([0-9]*\) walk \([a-z]*\)$/\1 \2/p' <<<"$out")
    [ "$rc" -eq 0 ] && [ -n "$seed" ] && [ "$walk" = "$([ "$jobs" = 1 ] && echo auto || echo cdcl)" ] &&
      [ "$(tail -n +2 <<<"$out")" = "$("$SOLVER_BIN" --walk="$walk" "$w/forever.cnf" "$seed")" ] ||
      fail "default walks, -j $jobs: status $rc, output $(head -n 3 <<<"$out")"
    check_left "default walks, -j $jobs"
  done
fi

# A status 10 that was not asked for is not taken for an answer.
out=$(SOLVER="$w/competition" pf -j 2 --seeds 1..2 "$w/uf 50.cnf"); rc=$?
expect_error "unasked status 10" "$rc" "$out" "exited with status 10"

# Small budgets end every run soon; -t ends the portfolio, whose runs have
# no budget of their own, on time.  (The runs on forever.cnf name cc, which
# never ends: the solver's default list may hold its complete engine,
# which proves it at once.)
while IFS='|' read -r label limit_ms args; do
  start=$(date +%s%N)
  # shellcheck disable=SC2086  # ARGS is a list of words
  out=$(pf --walks=cc $args "$w/forever.cnf"); rc=$?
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
pf -t 1 -j 2 --walks=cc "$w/forever.cnf" >/dev/null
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
unknown walk|c error: '--walk' wants |--walks=foo "$w/uf 50.cnf"
empty walk list|c error: '--walk' wants |--walks= "$w/uf 50.cnf"
walk without such settings|c error: '--walk': the walk prob has no settings 'fast' (see 'solver --help')|--walks=cc,prob:fast "$w/uf 50.cnf"
zero time|positive number of seconds: 0HINT|-t 0 "$w/uf 50.cnf"
time not a number|positive number of seconds: 1sHINT|--time=1s "$w/uf 50.cnf"
negative time|positive number of seconds: -1HINT|-t -1 "$w/uf 50.cnf"
cutoff not a number|c error: '--cutoff' wants a number of flips from 0 to 2147483647, not '1e3' (see 'solver --help')|--cutoff=1e3 "$w/uf 50.cnf"
tries without a value|--tries needs a valueHINT|"$w/uf 50.cnf" --tries
unknown option|unknown option --frobnicate=1HINT|--frobnicate=1 "$w/uf 50.cnf"
unknown short option|unknown option -qHINT|-nq "$w/uf 50.cnf"
ambiguous prefix|ambiguous option --t: --time |--t=1 "$w/uf 50.cnf"
a flag with a value|--no-model takes no valueHINT|--no-model=1 "$w/uf 50.cnf"
an option that answers at once|--list-options answers at once|--list-options "$w/uf 50.cnf"
a value the solver refuses|c error: '--tries' wants|--tries=0 --seeds 1..2 "$w/uf 50.cnf"
an option of --slurm alone|--tasks, --cpus and --sbatch are options of --slurmHINT|--tasks=2 "$w/uf 50.cnf"
JOBS beyond the solver's|c error: '--jobs' wants|-j 5000 "$w/uf 50.cnf"
CASES
out=$(pf "$w/uf 50.cnf" "$w/forever.cnf"); rc=$?
[ "$rc" -eq 255 ] && [[ $out == "c usage: "* ]] || fail "two files: status $rc, output $out"

finish
