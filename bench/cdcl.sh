#!/usr/bin/env bash
# bench/cdcl.sh [unsat|structured|phases|walks] [BUILD_DIR]
#
# unsat (the default): the complete engine as the solver runs it
#   (solver --walk=cdcl: read, propagate, start solver-cdcl, hand over the
#   live formula, answer), against the `cadical` program of the same package, on
#   formulas without a model: the three of ../shared/bench and generated
#   ones (pigeonhole with 7, 8 and 9 holes; uniform random 3-SAT at ratio 5
#   with 100, 150 and 200 variables, two seeds each, from gen_ksat).  Every
#   answer must be "s UNSATISFIABLE" (cadical: status 20).  Both run with
#   the same seed (SEED, 1), which the solver's seed sets in the engine, so
#   that both follow the same course.  Per file the
#   median wall time of REPS alternating runs on one pinned core, and the
#   goal: engine <= 1.2 x cadical + start-up, where the start-up is the
#   engine's median time on a formula of one unit clause.
#
# structured: which engine for which formula.  The two walks and the walk
#   cdcl (solver --walk=W FILE SEED), seeds SEEDS, each run capped at CAP
#   seconds on the pinned core, on files where one side fails: generated
#   quasigroups with 80 and 90% holes and factoring (12 x 12 bits), the
#   harder colouring formulas, the structured files of ../shared/bench that
#   a walk does not solve in the cap (ais12, bw_large.c), and the random
#   files where walks are at home (f600, the sat09 random ones).  Per walk
#   the median wall time to a model that check_model accepts (a capped run
#   counts as slower than any solved one; ">CAP" when the median is one)
#   and how many seeds solved it.
#
# phases: the engine in rounds with its phases from the best assignment of
#   FLIPS flips of the default walk (cdcl_run --phases-after=FLIPS) against
#   rounds without phases (--phases-after=0) and the plain engine, on the
#   satisfiable files that the engine finds hardest (and a pigeonhole
#   formula with as many pigeons as holes).
#
# walks: one try of the default walk started from the engine's latest
#   assignment after MS milliseconds (cdcl_run --walk-after=MS) against the
#   walk from its own draw (--walk-after=0): flips to the model.
#
# Environment: SEED (1), REPS (5), CPU (5, the core for taskset), TIMEOUT (60 s per
# run), CAP (10 s, structured), FLIPS (100000), MS (200), SEEDS ("1 2 3"),
# REAL_DIR (../shared/bench/real).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-unsat}
build=${2:-$repo/build}
REPS=${REPS:-5}
CPU=${CPU:-5}
TIMEOUT=${TIMEOUT:-60}
FLIPS=${FLIPS:-100000}
MS=${MS:-200}
SEEDS=${SEEDS:-1 2 3}
SEED=${SEED:-1}
CAP=${CAP:-10}
REAL_DIR=${REAL_DIR:-$repo/../shared/bench/real}
[ -d "$REAL_DIR" ] || REAL_DIR=$repo/../../shared/bench/real
run=$build/bin/cdcl_run
solver=$build/bin/solver
for p in "$run" "$solver" "$build/bin/solver-cdcl" "$build/bin/gen_ksat"; do
  [ -x "$p" ] || { echo "$p is missing: build $build with libcadical-dev" >&2; exit 2; }
done
command -v cadical >/dev/null || { echo "the cadical program is missing (Debian: cadical)" >&2; exit 2; }
work=$(mktemp -d /tmp/cdcl-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

pigeonhole() {  # HOLES PIGEONS
  awk -v n="$1" -v p="$2" 'BEGIN {
    c = p + n * p * (p - 1) / 2; print "p cnf", p * n, c
    for (i = 0; i < p; i++) { s = ""; for (j = 0; j < n; j++) s = s (i * n + j + 1) " "; print s "0" }
    for (j = 0; j < n; j++) for (a = 0; a < p; a++) for (b = a + 1; b < p; b++)
      print -(a * n + j + 1), -(b * n + j + 1), 0 }'
}

# The seconds of one run of "$@" on the pinned core.
seconds() {
  local t0 t1
  t0=$(date +%s%N)
  taskset -c "$CPU" timeout "$TIMEOUT" "$@" >"$work/out" 2>/dev/null || true
  t1=$(date +%s%N)
  echo "scale=4; ($t1 - $t0) / 1000000000" | bc
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# The SATLIB trailer ('%' then '0') that the cadical program refuses.
cadical_copy() { sed '/^%/,$d' "$1" >"$2"; }

unsat_table() {
  mkdir -p "$work/f"
  for f in uuf/uuf50-01 hole/hole6 dubois-pret/dubois20; do
    cp "$REAL_DIR/$f.cnf" "$work/f/$(basename $f).cnf"
  done
  for n in 7 8 9; do pigeonhole $n $((n + 1)) >"$work/f/php$n.cnf"; done
  for v in 100 150 200; do
    for s in 1 2; do
      "$build/bin/gen_ksat" $v $((v * 5)) 3 $s >"$work/f/r5-v$v-s$s.cnf"
    done
  done
  printf 'p cnf 1 1\n1 0\n' >"$work/unit.cnf"
  local startup
  startup=$(for i in $(seq "$REPS"); do seconds "$solver" --walk=cdcl "$work/unit.cnf" 1; done | median)
  echo "start-up (engine on one unit clause): $startup s"
  printf '%-14s %9s %9s %9s %6s\n' file cadical_s engine_s goal_s ok
  for f in "$work"/f/*.cnf; do
    local name c_times e_times c e goal
    name=$(basename "$f" .cnf)
    cadical_copy "$f" "$work/c.cnf"
    c_times=() e_times=()
    for i in $(seq "$REPS"); do
      c_times+=("$(seconds cadical -q --seed="$SEED" "$work/c.cnf")")
      grep -qx '^s UNSATISFIABLE' "$work/out" || { echo "$name: cadical did not say UNSATISFIABLE" >&2; exit 1; }
      e_times+=("$(seconds "$solver" --walk=cdcl "$f" "$SEED")")
      grep -qx '^s UNSATISFIABLE' "$work/out" || { echo "$name: the engine did not say UNSATISFIABLE" >&2; exit 1; }
    done
    c=$(printf '%s\n' "${c_times[@]}" | median)
    e=$(printf '%s\n' "${e_times[@]}" | median)
    goal=$(echo "scale=4; 1.2 * $c + $startup" | bc)
    printf '%-14s %9.3f %9.3f %9.3f %6s\n' "$name" "$c" "$e" "$goal" \
      "$(echo "$e <= $goal" | bc | sed 's/1/yes/;s/0/NO/')"
  done
}

sat_files() {
  for f in lran/f600 sat09-random/unif-k3-r4.25-v360-c1530-S368632549-051 \
           sat09-random/unif-k5-r21.3-v100-c2130-S393518083-009 \
           sat09-random/unif-k7-r89-v65-c5785-S400088537-049 prime/prime289 \
           ais/ais12 flat/flat200-5 blocksworld/bw_large.c qg/qg2-07; do
    echo "$REAL_DIR/$f.cnf"
  done
  pigeonhole 40 40 >"$work/php40-40.cnf"
  echo "$work/php40-40.cnf"
}

# The median over SEEDS of one figure of cdcl_run's output.
phases_table() {
  printf '%-40s %10s %10s %10s   (median s over seeds %s)\n' file plain rounds phases "$SEEDS"
  for f in $(sat_files); do
    local cols=()
    for mode_args in "" "--phases-after=0" "--phases-after=$FLIPS"; do
      cols+=("$(for s in $SEEDS; do
        # shellcheck disable=SC2086
        seconds "$run" $mode_args "$f" "$s"
        grep -qx 's SATISFIABLE' "$work/out" || echo "$f $mode_args $s: no model" >&2
      done | median)")
    done
    printf '%-40s %10s %10s %10s\n' "$(basename "$f" .cnf | cut -c1-40)" "${cols[@]}"
  done
}

walks_table() {
  printf '%-40s %12s %12s   (median flips over seeds %s; engine for %s ms)\n' \
    file draw engine "$SEEDS" "$MS"
  for f in $(sat_files); do
    local cols=()
    for ms in 0 "$MS"; do
      cols+=("$(for s in $SEEDS; do
        taskset -c "$CPU" timeout "$TIMEOUT" "$run" --walk-after="$ms" "$f" "$s" 2>/dev/null |
          sed -n 's/^c cooperation: walk from .*flips \([0-9]*\), solved.*/\1/p;
                  s/^c cooperation: walk from .*unsolved.*/100000000/p;
                  s/^c cooperation: the engine answered first/0/p'
      done | median)")
    done
    printf '%-40s %12s %12s\n' "$(basename "$f" .cnf | cut -c1-40)" "${cols[@]}"
  done
}

structured_table() {
  local gen=$build/bin f name walk s t0 t1 rc
  for p in "$gen/gen_qwh" "$gen/gen_factor" "$gen/gen_colour" "$gen/check_model"; do
    [ -x "$p" ] || { echo "$p is missing" >&2; exit 2; }
  done
  mkdir -p "$work/s"
  "$gen/gen_qwh" 30 720 1 >"$work/s/qwh30-h80-s1.cnf"
  "$gen/gen_qwh" 30 810 1 >"$work/s/qwh30-h90-s1.cnf"
  "$gen/gen_factor" 12 12 2 >"$work/s/factor12-s2.cnf"
  "$gen/gen_colour" 200 5 1360 2 >"$work/s/colour5-v200-s2.cnf"
  "$gen/gen_colour" 600 3 1410 1 >"$work/s/colour3-v600-s1.cnf"
  for f in ais/ais12 blocksworld/bw_large.c lran/f600 \
           sat09-random/unif-k3-r4.25-v360-c1530-S368632549-051 \
           sat09-random/unif-k5-r21.3-v100-c2130-S393518083-009 \
           sat09-random/unif-k7-r89-v65-c5785-S400088537-049; do
    cp "$REAL_DIR/$f.cnf" "$work/s/$(basename "$f" | cut -d- -f1-2).cnf"
  done
  echo "seeds $SEEDS, cap $CAP s per run, core $CPU; median s to a checked model (solved seeds)"
  printf '%-20s %14s %14s %14s\n' file cc prob cdcl
  for f in "$work"/s/*.cnf; do
    name=$(basename "$f" .cnf)
    local cells=()
    for walk in cc prob cdcl; do
      local times=() solved=0
      for s in $SEEDS; do
        t0=$(date +%s%N)
        rc=0
        taskset -c "$CPU" timeout "$CAP" "$solver" --walk=$walk "$f" "$s" >"$work/out" 2>/dev/null || rc=$?
        t1=$(date +%s%N)
        if grep -qx 's SATISFIABLE' "$work/out"; then
          "$gen/check_model" "$f" <"$work/out" >/dev/null ||
            { echo "$name $walk $s: the model fails the check" >&2; exit 1; }
          times+=("$(echo "scale=4; ($t1 - $t0) / 1000000000" | bc)")
          solved=$((solved + 1))
        elif [ "$rc" -eq 124 ]; then
          times+=(inf)
        else
          echo "$name $walk $s: status $rc without a model" >&2; exit 1
        fi
      done
      cells+=("$(printf '%s\n' "${times[@]}" | sort -g | awk -v cap="$CAP" '{ t[NR] = $1 }
        END { m = t[int((NR + 1) / 2)]; if (m == "inf") printf ">%s", cap; else printf "%.3f", m }') ($solved)")
    done
    printf '%-20s %14s %14s %14s\n' "$name" "${cells[@]}"
  done
}

case "$mode" in
  unsat) unsat_table ;;
  structured) structured_table ;;
  phases) phases_table ;;
  walks) walks_table ;;
  *) echo "usage: $0 [unsat|structured|phases|walks] [BUILD_DIR]" >&2; exit 2 ;;
esac
