#!/usr/bin/env bash
# solver-portfolio --slurm on a private two-node cluster: the answer is the
# single run of the seed and walk it names, -t on a file without a model,
# the ending signals and SIGKILL, --each with a task per file, and requests
# that Slurm refuses or would never start.  After each: no job in the
# queue, no process and no run directory of the test, no temporary file.
# Usage: portfolio_test.sh SOLVER EXAMPLE SCRIPTS CHECK_MODEL
SOLVER_BIN=$1 EXAMPLE=$2 SCRIPTS=$3 CHECK_MODEL=$4
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
# shellcheck source=../portfolio/each.sh
. "$here/../portfolio/each.sh"
PF=$SCRIPTS/solver-portfolio
export SOLVER=$SOLVER_BIN TMPDIR=$base/tmp
mkdir "$TMPDIR"
runs=$base/runs
pf() { timeout 120 "$PF" --slurm --rundir="$runs" "$@"; }
now() { date +%s%N; }
ms_since() { echo $((($(now) - $1) / 1000000)); }

# check_end LABEL: the queue is empty (the cluster is the test's own), and
# nothing of the run is left.
check_end() {
  [ -z "$(squeue -h -o %i 2>&1)" ] || fail "$1: left in the queue: $(squeue -h 2>&1)"
  wait_until 5 none_left || fail "$1: processes left: $(pgrep -af "$base")"
  [ -z "$(ls -A "$runs")" ] || fail "$1: run directory left: $(ls -A "$runs")"
  [ -z "$(ls -A "$TMPDIR")" ] || fail "$1: temporary files left: $(ls -A "$TMPDIR")"
}

# The answer: the line that names the seed (and the walk, unless the walks
# are cc alone), then exactly the single run of that seed and walk with the
# same options.
# The instance from a file and from standard input.  LABEL | options |
# the single run's options | standard input.
while IFS='|' read -r label opts single input; do
  # shellcheck disable=SC2086  # OPTS is a list of words
  if [ -n "$input" ]; then
    out=$(pf --tasks=2 --cpus=1 --seeds=1..4 $opts - <"$input"); rc=$?
  else
    out=$(pf --tasks=2 --cpus=1 --seeds=1..4 $opts "$base/uf50.cnf"); rc=$?
  fi
  head=$(head -n 1 <<<"$out")
  if [[ $rc -eq 0 && $head =~ ^c\ portfolio:\ seed\ ([1-4])( walk ([^ ]+))?$ ]]; then
    seed=${BASH_REMATCH[1]} walk=${BASH_REMATCH[3]}
    [[ $opts != *--walks=cc,prob* || $walk == cc || $walk == prob ]] || fail "$label: ran walk $walk"
    # shellcheck disable=SC2086
    [ "$(tail -n +2 <<<"$out")" = "$("$SOLVER_BIN" ${walk:+"--walk=$walk"} $single "$base/uf50.cnf" "$seed")" ] ||
      fail "$label: output differs from the single run of seed $seed, walk $walk"
    [[ $opts == *-n* ]] || "$CHECK_MODEL" "$base/uf50.cnf" <<<"$out" >/dev/null || fail "$label: the model"
  else
    fail "$label: status $rc, first line $head"
  fi
  check_end "$label"
done <<CASES
answer|||
two walks, no model lines|--walks=cc,prob -n|-n|
standard input|||$base/uf50.cnf
CASES

# A cdcl member proves that a formula has no model.  The tasks get a CPU
# for each walk of the list unless --cpus says otherwise, so that cdcl runs
# in every one.
if "$SOLVER_BIN" --walk=cdcl "$base/forever.cnf" 2>/dev/null | grep -qx 's UNSATISFIABLE'; then
  out=$(pf --walks=cc,cdcl --competition "$base/forever.cnf"); rc=$?
  seed=$(sed -n '1s/^c portfolio: seed \([0-9]*\) walk cdcl$/\1/p' <<<"$out")
  [ "$rc" -eq 20 ] && [ -n "$seed" ] &&
    [ "$(tail -n +2 <<<"$out")" = "$("$SOLVER_BIN" --walk=cdcl --competition "$base/forever.cnf" "$seed")" ] ||
    fail "cdcl member: status $rc, output $(head -n 3 <<<"$out")"
  check_end "cdcl member"
fi

# No model within -t 5: s UNKNOWN soon after the limit.  (The runs on
# forever.cnf name cc, which never ends: the solver's default list may hold
# its complete engine, which proves it at once.)
t0=$(now)
out=$(pf -t 5 --walks=cc "$base/forever.cnf"); rc=$?
ms=$(ms_since "$t0")
[ "$rc" -eq 0 ] && [ "$out" = "s UNKNOWN" ] || fail "-t 5: status $rc, output $out"
[ "$ms" -ge 5000 ] && [ "$ms" -lt 9000 ] || fail "-t 5: ended after $ms ms"
check_end "-t 5"

# A signal while the tasks run: s UNKNOWN, death by the signal, and the
# array is cancelled within seconds.  SIGKILL leaves that to the guard.
for sig in TERM HUP KILL; do
  "$PF" --slurm --rundir="$runs" --walks=cc "$base/forever.cnf" >"$base/out" 2>&1 &
  pid=$!
  wait_until 30 pgrep -f -- "--seeds .* -- $base/forever.cnf\$" &&
    wait_until 30 running "$(squeue -h -o %F | head -n 1)" 2 || fail "$sig: the tasks did not start"
  t0=$(now)
  kill -"$sig" "$pid"
  wait "$pid" 2>/dev/null
  rc=$?
  wait_until 10 sh -c '[ -z "$(squeue -h -o %i)" ]' || fail "$sig: the array is still in the queue"
  ms=$(ms_since "$t0")
  [ "$rc" -eq $((128 + $(kill -l "$sig"))) ] || fail "$sig: status $rc"
  [ "$sig" = KILL ] || [ "$(cat "$base/out")" = "s UNKNOWN" ] || fail "$sig: output $(head -n 3 "$base/out")"
  [ "$ms" -lt 10000 ] || fail "$sig: $ms ms to cancel the array"
  check_end "$sig"
done

# --each: a task per file, each with its own -t.
each_dir=$base/files
mkdir "$each_dir"
cp "$EXAMPLE" "$each_dir/uf50.cnf"
each_fixture "$each_dir" "$(dirname "$SCRIPTS")/tests/data/real"
out=$(cd "$base" && pf -t 1 --cpus=1 --each "$each_dir/list" --keep-rundir 2>"$base/err"); rc=$?
check_each "each" "$rc" "$out" "$base/err"
check_end "each"
# The same seconds under a locale whose decimal separator is a comma, which
# the tasks get as well.
mkdir "$base/locale"
if comma_locale "$base/locale"; then
  echo "$each_dir/nomodel.cnf" >"$base/nomodel.list"
  # (pf's command itself: bash would take LC_ALL for a function's call.)
  out=$(LOCPATH=$base/locale LC_ALL=de_DE.UTF-8 timeout 120 "$PF" --slurm --rundir="$runs" \
    -t 1.5 --cpus=1 --walks=cc --each "$base/nomodel.list"); rc=$?
  check_locale_each "each, comma locale" "$rc" "$out"
  check_end "each, comma locale"
else
  fail "no de_DE.UTF-8 could be made (Debian's locales)"
fi

# Requests that cannot be met: one "c error:" line with Slurm's words, 255,
# at once, and nothing left.  A time beyond the partition's limit, and a
# dependency on a job that failed, are taken by sbatch (the cluster does
# not enforce the limits at submission) and held for ever: the portfolio
# tells it rather than wait.
failed=$(sbatch --parsable --wrap=false --output=/dev/null)
wait_until 30 sh -c "[ -z \"\$(squeue -h -j $failed -o %i)\" ]" || fail "the failing job did not end"
while IFS='|' read -r label text opts; do
  t0=$(now)
  out=$(eval "pf $opts \"\$base/forever.cnf\"" 2>&1); rc=$?
  expect=$(ms_since "$t0")
  [ "$rc" -eq 255 ] && [ "$(wc -l <<<"$out")" -eq 1 ] && [[ $out == "c error: "*"$text"* ]] ||
    fail "$label: status $rc: $out"
  [ "$expect" -lt 10000 ] || fail "$label: $expect ms to fail"
  check_end "$label"
done <<'CASES'
bad partition|sbatch: invalid partition specified: nope|--sbatch=--partition=nope
more CPUs than a node has|sbatch: CPU count per node can not be satisfied|--cpus=3
beyond the partition's time|can never start: Slurm holds it for Partition|--sbatch='--partition=short --time=5'
after a job that failed|Slurm holds it for DependencyNeverSatisfied (a job that it depends on has failed)|--sbatch=--dependency=afterok:$failed
CASES

finish
