#!/usr/bin/env bash
# The prob walk against the default walk on uniform random formulas: the
# random files of the real-world folder and generated uniform 3-, 5- and
# 7-SAT near the threshold (satisfiable ones only).  Per row the median
# wall time to a verified model of each walk and of --walk=auto, the ratio
# of the first two medians, auto's target, and the flip rate of each walk;
# then the 1,000,000-variable planted file, and optionally the portfolio
# with 8 seeds.  See bench/README.md.
#
#   bench/prob.sh [BUILD_DIR]
#
# Environment:
#   PROB_DIR      cache of the generated formulas and their selection
#                 (/tmp/solver-prob-bench)
#   REAL_DIR      the folder of real-world files (../shared/bench/real)
#   BENCH_DIR     where p1m lives (/tmp/solver-bench)
#   CORE          the core every timed run is pinned to (the last core)
#   CAP           cap per run in seconds, both walks (10)
#   CAP_BIG       cap per run on p1m (120)
#   SEEDS_REAL    solver seeds per real file (5)
#   SEEDS_GEN     solver seeds per generated formula (1)
#   GEN_SEEDS     generator seeds per family (10)
#   PICOSAT_CAP   seconds of picosat to settle a generated formula (5)
#   SELECT_CAP    seconds of a prob walk run to find a model when picosat
#                 did not settle it (30)
#   SELECT_CORES  cores to settle formulas on, one run per core at a time
#                 (none: one at a time, unpinned)
#   FLIPS_PROB    flip budget of the rate measurement, prob walk (20000000)
#   FLIPS_CC      flip budget of the rate measurement, default walk (5000000)
#   FAMILIES      generated families to run (all: see below)
#   P1M=0         leave out the planted 1M file
#   PORTFOLIO     a solver-portfolio that knows --walks: adds the rows with
#                 8 seeds, the prob walk alone and the two walks mixed; it
#                 runs the solver of BUILD_DIR unless SOLVER names another
#   PORTFOLIO_CORES  cores for the portfolio runs (all)
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:-$repo/build-bench}
prob_dir=${PROB_DIR:-/tmp/solver-prob-bench}
real_dir=${REAL_DIR:-$repo/../shared/bench/real}
bench_dir=${BENCH_DIR:-/tmp/solver-bench}
. "$repo/bench/cores.sh"
core=${CORE:-$(last_cores 1)}
cap=${CAP:-10}
cap_big=${CAP_BIG:-120}
seeds_real=${SEEDS_REAL:-5}
seeds_gen=${SEEDS_GEN:-1}
gen_seeds=${GEN_SEEDS:-10}
picosat_cap=${PICOSAT_CAP:-5}
select_cap=${SELECT_CAP:-30}
flips_prob=${FLIPS_PROB:-20000000}
flips_cc=${FLIPS_CC:-5000000}
# name k vars clauses: 3-SAT at ratio 4.25, 5-SAT at 20, 7-SAT at 85.
all_families="u3-v500:3:500:2125 u3-v1000:3:1000:4250 u3-v2000:3:2000:8500
  u5-v100:5:100:2000 u5-v200:5:200:4000 u7-v60:7:60:5100 u7-v90:7:90:7650"
families=${FAMILIES:-$all_families}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=ON \
    >/dev/null || exit 2
fi
cmake --build "$build" -j4 --target solver gen_ksat check_model prob_rate \
  >/dev/null || { echo "prob: build failed in $build" >&2; exit 2; }
solver=$build/bin/solver
gen=$build/bin/gen_ksat
checker=$build/bin/check_model
rate=$build/bin/prob_rate

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# One run of the solver with a verified model: prints the wall seconds, or
# "inf" when it hit the cap or printed no model.  CMD... is the solver or
# portfolio command line; the model is checked against FILE.
timed() {  # CAP FILE CMD...
  local limit=$1 file=$2
  shift 2
  local start end rc
  start=$(date +%s%N)
  timeout "$limit" "$@" >"$tmp/out" 2>/dev/null
  rc=$?
  end=$(date +%s%N)
  if ! grep -qx 's SATISFIABLE' "$tmp/out"; then
    if [ "$rc" -ne 124 ] && [ "$rc" -ne 0 ]; then
      echo "FAIL: $* ended with status $rc" >&2
      failures=$((failures + 1))
    fi
    echo inf
    return
  fi
  if ! msg=$("$checker" "$file" <"$tmp/out"); then
    echo "FAIL: $*: $msg" >&2
    failures=$((failures + 1))
    echo inf
    return
  fi
  echo "$(( (end - start) / 1000000 ))e-3"
}

# The median of the times on standard input, a capped one slower than all.
median() {  # CAP
  sort -g | awk -v cap="$1" '{ t[NR] = $1 }
    END { m = t[int((NR + 1) / 2)]
          if (NR == 0) printf "-"; else if (m == "inf") printf ">%s", cap;
          else printf "%.3f", m }'
}
solved() { grep -vc inf; }

# Satisfiability of a generated formula: picosat's answer within
# PICOSAT_CAP seconds, else a model of a prob walk run of SELECT_CAP seconds
# (checked); a formula neither settles is left out.  The answer is cached
# in FILE.sat.
settle() {  # FILE [CORE]: writes FILE.sat
  local f=$1 how=unknown pin=()
  [ -n "${2:-}" ] && pin=(taskset -c "$2")
  if command -v picosat >/dev/null; then
    case $(timeout "$picosat_cap" "${pin[@]}" picosat -n "$f" 2>/dev/null | head -n 1) in
      "s SATISFIABLE") how=picosat ;;
      "s UNSATISFIABLE") how=unsat ;;
    esac
  fi
  if [ "$how" = unknown ] &&
     timeout "$select_cap" "${pin[@]}" "$solver" --walk=prob "$f" 999 >"$f.out" &&
     grep -qx 's SATISFIABLE' "$f.out" && "$checker" "$f" <"$f.out" >/dev/null; then
    how=prob-walk
  fi
  rm -f "$f.out"
  echo "$how" >"$f.sat"
}
satisfiable() {  # FILE -> status 0 when satisfiable
  local how
  how=$(cat "$1.sat")
  [ "$how" = picosat ] || [ "$how" = prob-walk ]
}

rate_of() {  # WALK FILE FLIPS
  taskset -c "$core" "$rate" "$1" "$2" 1 "$3" | sed -n 's/.*flips_per_s=\([0-9]*\).*/\1/p' |
    awk '{ printf "%.2fM", $1 / 1e6 }'
}

# name|files... rows: each real random file alone, each family together.
rows=()
for f in uf/uf20-01 uf/uf50-01 uf/uf100-01 uf/uf250-01 lran/f600 \
  sat09-random/unif-k3-r4.25-v360-c1530-S368632549-051 \
  sat09-random/unif-k5-r21.3-v100-c2130-S393518083-009 \
  sat09-random/unif-k7-r89-v65-c5785-S400088537-049; do
  [ -s "$real_dir/$f.cnf" ] && rows+=("${f##*/}|$seeds_real|$real_dir/$f.cnf")
done
mkdir -p "$prob_dir" || exit 2
# Generate and settle every formula first, SELECT_CORES of them at once.
read -r -a select_cores <<<"${SELECT_CORES:-}"
running=0
for fam in $families; do
  IFS=: read -r name k n m <<<"$fam"
  for s in $(seq 1 "$gen_seeds"); do
    f=$prob_dir/$name-s$s.cnf
    [ -s "$f" ] || "$gen" "$n" "$m" "$k" "$s" >"$f" || exit 2
    [ -s "$f.sat" ] && continue
    if [ "${#select_cores[@]}" -eq 0 ]; then
      settle "$f"
    else
      settle "$f" "${select_cores[running % ${#select_cores[@]}]}" &
      running=$((running + 1))
      [ "$running" -ge "${#select_cores[@]}" ] && wait -n
    fi
  done
done
wait
for fam in $families; do
  IFS=: read -r name k n m <<<"$fam"
  kept=""
  count=0
  for s in $(seq 1 "$gen_seeds"); do
    f=$prob_dir/$name-s$s.cnf
    if satisfiable "$f"; then
      kept="$kept $f"
      count=$((count + 1))
    fi
  done
  [ -n "$kept" ] && rows+=("$name ($count/$gen_seeds sat)|$seeds_gen|$kept")
done

echo "solver: $solver; pinned to core $core; cap $cap s per run"
line='| %-44s | %5s | %8s | %6s | %8s | %6s | %7s | %8s | %6s | %7s | %6s | %9s | %9s |\n'
printf "$line" instance runs prob_s solved cc_s solved cc/prob auto_s solved goal_s auto \
  "prob f/s" "cc f/s"
printf "$line" "$(printf -- '-%.0s' {1..44})" ----- -------- ------ -------- ------ \
  ------- -------- ------ ------- ------ --------- ---------
for row in "${rows[@]}"; do
  IFS='|' read -r name seeds files <<<"$row"
  : >"$tmp/prob"
  : >"$tmp/cc"
  : >"$tmp/auto"
  for f in $files; do
    for seed in $(seq 1 "$seeds"); do
      timed "$cap" "$f" taskset -c "$core" "$solver" --walk=prob "$f" "$seed" >>"$tmp/prob"
      timed "$cap" "$f" taskset -c "$core" "$solver" "$f" "$seed" >>"$tmp/cc"
      timed "$cap" "$f" taskset -c "$core" "$solver" --walk=auto "$f" "$seed" >>"$tmp/auto"
    done
  done
  runs=$(wc -l <"$tmp/prob")
  pm=$(median "$cap" <"$tmp/prob")
  cm=$(median "$cap" <"$tmp/cc")
  am=$(median "$cap" <"$tmp/auto")
  ratio=$(awk -v p="$pm" -v c="$cm" 'BEGIN {
    capped = substr(c, 1, 1) == ">"; if (capped) c = substr(c, 2)
    if (substr(p, 1, 1) == ">" || p + 0 <= 0) printf "-";
    else printf "%s%.1f", capped ? ">" : "", c / p }')
  # auto's target: at most 1.1 times the better of the two, plus 5 ms.
  read -r goal verdict < <(awk -v c="$cm" -v p="$pm" -v a="$am" 'BEGIN {
    if (substr(c, 1, 1) == ">") c = 1e9; if (substr(p, 1, 1) == ">") p = 1e9
    if (substr(a, 1, 1) == ">") a = 1e9
    goal = 1.1 * (c < p ? c : p) + 0.005
    if (goal > 1e8) print "- -"; else printf "%.3f %s\n", goal, a <= goal ? "met" : "missed" }')
  read -r first _ <<<"$files"
  printf "$line" "$name" "$runs" \
    "$pm" "$(solved <"$tmp/prob")" "$cm" "$(solved <"$tmp/cc")" "$ratio" \
    "$am" "$(solved <"$tmp/auto")" "$goal" "$verdict" \
    "$(rate_of prob "$first" "$flips_prob")" "$(rate_of cc "$first" "$flips_cc")"
done

p1m=$bench_dir/planted-v1000000-c4200000-s1.cnf
if [ "${P1M:-1}" = 1 ] && [ -s "$p1m" ]; then
  pt=$(timed "$cap_big" "$p1m" taskset -c "$core" "$solver" --walk=prob "$p1m" 1 | median "$cap_big")
  ct=$(timed "$cap_big" "$p1m" taskset -c "$core" "$solver" "$p1m" 1 | median "$cap_big")
  printf "$line" "planted p1m (seed 1)" 1 "$pt" - "$ct" - - - -
fi

# The portfolio: 8 seeds in parallel, the prob walk alone and both walks.
if [ -n "${PORTFOLIO:-}" ]; then
  export SOLVER=${SOLVER:-$solver}
  pin=()
  [ -n "${PORTFOLIO_CORES:-}" ] && pin=(taskset -c "$PORTFOLIO_CORES")
  echo
  echo "portfolio: $PORTFOLIO running $SOLVER, 8 seeds, cores ${PORTFOLIO_CORES:-all}"
  pline='| %-44s | %5s | %12s | %12s |\n'
  printf "$pline" instance runs "prob x8 s" "cc,prob x8 s"
  printf "$pline" "$(printf -- '-%.0s' {1..44})" ----- ------------ ------------
  for row in "${rows[@]}"; do
    IFS='|' read -r name seeds files <<<"$row"
    : >"$tmp/one"
    : >"$tmp/mix"
    for f in $files; do
      for r in $(seq 1 "$seeds"); do
        lo=$(( (r - 1) * 8 + 1 ))
        hi=$(( r * 8 ))
        timed "$cap" "$f" "${pin[@]}" "$PORTFOLIO" -j 8 --seeds="$lo..$hi" --walks=prob \
          "$f" >>"$tmp/one"
        timed "$cap" "$f" "${pin[@]}" "$PORTFOLIO" -j 8 --seeds="$lo..$hi" --walks=cc,prob \
          "$f" >>"$tmp/mix"
      done
    done
    printf "$pline" "$name" "$(wc -l <"$tmp/one")" \
      "$(median "$cap" <"$tmp/one")" "$(median "$cap" <"$tmp/mix")"
  done
fi

if [ "$failures" -gt 0 ]; then
  echo "prob: $failures invalid or abnormal run(s)" >&2
  exit 1
fi
