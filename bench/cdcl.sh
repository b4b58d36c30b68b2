#!/usr/bin/env bash
# bench/cdcl.sh [unsat|structured|phases|walks|share|sat] [BUILD_DIR]
#
# unsat (the default): the complete engine as the solver runs it
#   (solver --walk=cdcl: read, propagate, start solver-cdcl, hand over the
#   live formula, answer), and the parallel mode with the engine in its
#   list (solver -j 4 --walk=cc,prob,cdcl), against the `cadical` program
#   of the same package, on
#   formulas without a model: the three of ../shared/bench and generated
#   ones (pigeonhole with 7, 8 and 9 holes; uniform random 3-SAT at ratio 5
#   with 100, 150 and 200 variables, two seeds each, from gen_ksat).  Every
#   answer must be "s UNSATISFIABLE" (cadical: status 20).  Both run with
#   the same seed (SEED, 1), which the solver's seed sets in the engine, so
#   that both follow the same course.  Per file the
#   median wall time of REPS alternating runs on one pinned core, and the
#   goal: engine <= 1.2 x cadical + start-up, where the start-up is the
#   median time of the same command on a formula of two variables without
#   a model that propagation does not refute (so that the engine starts);
#   the mode runs on the cores MODE_CPUS.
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
# share: the cooperation of the parallel mode (--share), on generated
#   satisfiable structured formulas: factoring (gen_factor, 16 to 20 bits
#   a factor) and pigeonhole with a hole (gen_php, as many pigeons as holes
#   and one pigeon fewer).  Per file the median wall time over REPS runs,
#   the k-th with the seeds from SEED + k - 1, capped at CAP, of
#   -j JOBS --walk=cc,prob; --walk=cdcl (one engine); and -j JOBS
#   --walk=cc,prob,cdcl with --share=none, phases, starts and
#   phases,starts.  The mode runs on the cores MODE_CPUS; every model is
#   checked by check_model.
#
# sat: every satisfiable file of ../shared/bench with JOBS (8) workers:
#   -j JOBS --walk=cc,prob,cdcl against the better of -j JOBS
#   --walk=cc,prob and -j JOBS --walk=cdcl, medians over REPS runs whose
#   seeds start at SEED + k - 1; the goal: at most 1.25 times the better.
#   SAT_FILES, when set, is the list of files instead.
#
# Environment: SEED (1), REPS (5), CPU (5, the core for taskset), TIMEOUT (60 s per
# run), CAP (10 s, structured; 30 s, share), FLIPS (100000), MS (200), SEEDS ("1 2 3"),
# JOBS (4 for unsat and share, 8 for sat), MODE_CPUS (the last JOBS cores),
# REAL_DIR (../shared/bench/real).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-unsat}
build=${2:-$repo/build}
REPS=${REPS:-5}
. "$repo/bench/cores.sh"
CPU=${CPU:-$(last_cores 1)}
TIMEOUT=${TIMEOUT:-60}
FLIPS=${FLIPS:-100000}
MS=${MS:-200}
SEEDS=${SEEDS:-1 2 3}
SEED=${SEED:-1}
case "$mode" in
  share) CAP=${CAP:-30} JOBS=${JOBS:-4} ;;
  sat) CAP=${CAP:-10} JOBS=${JOBS:-8} ;;
  *) CAP=${CAP:-10} JOBS=${JOBS:-4} ;;
esac
MODE_CPUS=${MODE_CPUS:-$(last_cores "$JOBS" ,)}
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

# The median of REPS runs of "$@"; each must print STATUS_LINE.
median_of() {
  local pin=$1 want=$2 i times=()
  shift 2
  for i in $(seq "$REPS"); do
    times+=("$(CPU=$pin seconds "$@")")
    grep -qx "$want" "$work/out" || { echo "$*: not '$want'" >&2; exit 1; }
  done
  printf '%s\n' "${times[@]}" | median
}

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
  # No model, and nothing for propagation to refute: the engine must start.
  printf 'p cnf 2 4\n1 2 0\n-1 2 0\n1 -2 0\n-1 -2 0\n' >"$work/tiny.cnf"
  local mode=(-j "$JOBS" --walk=cc,prob,cdcl) startup mode_startup
  startup=$(median_of "$CPU" 's UNSATISFIABLE' "$solver" --walk=cdcl "$work/tiny.cnf" 1)
  mode_startup=$(median_of "$MODE_CPUS" 's UNSATISFIABLE' "$solver" "${mode[@]}" "$work/tiny.cnf")
  echo "start-up (a formula of two variables without a model): engine $startup s, mode $mode_startup s"
  echo "load: $(uptime)"
  printf '%-14s %9s %9s %9s %6s %9s %9s %6s\n' file cadical_s engine_s goal_s ok mode_s goal_s ok
  for f in "$work"/f/*.cnf; do
    local name c e m goal mgoal
    name=$(basename "$f" .cnf)
    cadical_copy "$f" "$work/c.cnf"
    c=$(median_of "$CPU" 's UNSATISFIABLE' cadical -q --seed="$SEED" "$work/c.cnf")
    e=$(median_of "$CPU" 's UNSATISFIABLE' "$solver" --walk=cdcl "$f" "$SEED")
    m=$(median_of "$MODE_CPUS" 's UNSATISFIABLE' "$solver" "${mode[@]}" "$f" "$SEED")
    goal=$(echo "scale=4; 1.2 * $c + $startup" | bc)
    mgoal=$(echo "scale=4; 1.2 * $c + $mode_startup" | bc)
    printf '%-14s %9.3f %9.3f %9.3f %6s %9.3f %9.3f %6s\n' "$name" "$c" "$e" "$goal" \
      "$(echo "$e <= $goal" | bc | sed 's/1/yes/;s/0/NO/')" "$m" "$mgoal" \
      "$(echo "$m <= $mgoal" | bc | sed 's/1/yes/;s/0/NO/')"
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

# The seconds of one capped run on the mode's cores, "inf" when it found
# no model; a model must pass check_model.
capped() {
  local f=$1 t0 t1
  shift
  t0=$(date +%s%N)
  taskset -c "$MODE_CPUS" timeout "$CAP" "$@" >"$work/out" 2>/dev/null || true
  t1=$(date +%s%N)
  if grep -qx 's SATISFIABLE' "$work/out"; then
    "$build/bin/check_model" "$f" <"$work/out" >/dev/null ||
      { echo "$*: the model fails the check" >&2; exit 1; }
    echo "scale=4; ($t1 - $t0) / 1000000000" | bc
  else
    echo inf
  fi
}

# The median of REPS capped runs, the k-th with the seeds from SEED + k - 1:
# "$@" with the file and the seed added; ">CAP" when the median is unsolved.
capped_median() {
  local f=$1 k times=()
  shift
  for k in $(seq 0 $((REPS - 1))); do times+=("$(capped "$f" "$@" "$f" $((SEED + k)))"); done
  printf '%s\n' "${times[@]}" | sort -g | awk -v cap="$CAP" '{ t[NR] = $1 }
    END { m = t[int((NR + 1) / 2)]; if (m == "inf") printf ">%s", cap; else printf "%.3f", m }'
}

share_table() {
  mkdir -p "$work/s"
  local gen=$build/bin f name
  for b in 16 18 20; do "$gen/gen_factor" $b $b 1 >"$work/s/factor$b.cnf"; done
  for n in 100 150; do
    "$gen/gen_php" $n $n >"$work/s/php$n-$n.cnf"
    "$gen/gen_php" $((n - 1)) $n >"$work/s/php$((n - 1))-$n.cnf"
  done
  echo "jobs $JOBS on cores $MODE_CPUS, $REPS runs (seeds from $SEED + k - 1), cap $CAP s; median s"
  echo "load: $(uptime)"
  printf '%-12s %8s %8s %8s %8s %8s %8s\n' file walks cdcl none phases starts both
  for f in "$work"/s/*.cnf; do
    name=$(basename "$f" .cnf)
    local cells=()
    cells+=("$(capped_median "$f" "$solver" -j "$JOBS" --walk=cc,prob)")
    cells+=("$(capped_median "$f" "$solver" --walk=cdcl)")
    for share in none phases starts phases,starts; do
      cells+=("$(capped_median "$f" "$solver" -j "$JOBS" --walk=cc,prob,cdcl --share=$share)")
    done
    printf '%-12s %8s %8s %8s %8s %8s %8s\n' "$name" "${cells[@]}"
  done
}

sat_table() {
  echo "jobs $JOBS on cores $MODE_CPUS, $REPS runs (seeds from $SEED + k - 1), cap $CAP s; median s"
  echo "load: $(uptime)"
  printf '%-40s %8s %8s %8s %8s %6s\n' file walks cdcl mixed goal ok
  local f name w c m best goal
  for f in ${SAT_FILES:-$(grep -l '' "$REAL_DIR"/*/*.cnf)}; do
    case "$f" in */uuf/*|*/hole/*|*/dubois-pret/*) continue ;; esac
    name=$(basename "$f" .cnf | cut -c1-40)
    w=$(capped_median "$f" "$solver" -j "$JOBS" --walk=cc,prob)
    c=$(capped_median "$f" "$solver" -j "$JOBS" --walk=cdcl)
    m=$(capped_median "$f" "$solver" -j "$JOBS" --walk=cc,prob,cdcl)
    best=$(printf '%s\n%s\n' "${w#>}" "${c#>}" | sort -g | head -1)
    goal=$(echo "scale=4; 1.25 * $best" | bc)
    printf '%-40s %8s %8s %8s %8.3f %6s\n' "$name" "$w" "$c" "$m" "$goal" \
      "$(case $m in '>'*) echo NO ;; *) echo "$m <= $goal" | bc | sed 's/1/yes/;s/0/NO/' ;; esac)"
  done
}

case "$mode" in
  unsat) unsat_table ;;
  structured) structured_table ;;
  phases) phases_table ;;
  walks) walks_table ;;
  share) share_table ;;
  sat) sat_table ;;
  *) echo "usage: $0 [unsat|structured|phases|walks|share|sat] [BUILD_DIR]" >&2; exit 2 ;;
esac
