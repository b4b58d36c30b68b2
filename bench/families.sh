#!/usr/bin/env bash
# The walks side by side on structured formulas: generated graph colouring
# near the threshold, quasigroups with holes, pigeonhole formulas with a
# model and factoring, the structured files of the real-world folder, and
# on request its uniform random files.  Per file the median wall time to a
# verified model of each walk over the seeds, and how many seeds solved it;
# per family the median over all its runs, with --walk=auto's target when
# cc, prob and auto are all timed; then the portfolio with 8 seeds of the
# default walk on the colouring formulas.  See bench/README.md.
#
#   bench/families.sh [BUILD_DIR]
#
# Environment:
#   BENCH_DIR     where the generated formulas are kept, under families/
#                 (/tmp/solver-bench)
#   REAL_DIR      the folder of real-world files (../shared/bench/real)
#   CORES         the cores of the timed runs, one run on each at a time
#                 (the last 4 cores of the machine)
#   CAP           cap per run in seconds (10)
#   SEEDS         solver seeds per file and walk, 1..SEEDS (5)
#   WALKS         the walks to time, each as --walk takes it ("cc prob";
#                 e.g. "cc prob:norestarts prob auto")
#   SETS          of "generated", "real" (the structured files) and "random"
#                 (the uniform random files of the real folder)
#                 ("generated real")
#   INSTANCES     only the files whose names are listed (all)
#   SOLVER_BIN    the solver that is timed (BUILD_DIR/bin/solver)
#   PORTFOLIO     the solver-portfolio of the 8-seed rows
#                 (scripts/solver-portfolio; "none" leaves them out)
#   PORTFOLIO_CORES  the 8 cores it runs on (the last 8)
#   SEED_GROUPS   the first seeds of its seed groups S..S+7 ("1 9 17 25 33")
#   PORTFOLIO_CAP cap per portfolio run in seconds (CAP)
#   BASE_SOLVER   with the "random" set: the solver of the last build whose
#                 prob walk course on uniform random formulas is the
#                 reference (/work/base/build/bin/solver; "none": no
#                 comparison)
#
# With cc and prob timed on the "real" set, the prob walk's target on the
# structured files follows the table: every seed solved within CAP and a
# median at most 3 times the default walk's, per file.  With the "random"
# set, the prob walk's output on its files against BASE_SOLVER's, byte for
# byte (bench/same_output.sh): its course on uniform random formulas is
# today's.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:-$repo/build-bench}
gen_dir=${BENCH_DIR:-/tmp/solver-bench}/families
real_dir=${REAL_DIR:-$repo/../shared/bench/real}
. "$here/cores.sh"
read -r -a cores <<<"${CORES:-$(last_cores 4)}"
cap=${CAP:-10}
seeds=${SEEDS:-5}
walks=${WALKS:-cc prob}
sets=${SETS:-generated real}
portfolio=${PORTFOLIO:-$repo/scripts/solver-portfolio}
portfolio_cores=${PORTFOLIO_CORES:-$(last_cores 8 ,)}
seed_groups=${SEED_GROUPS:-1 9 17 25 33}
portfolio_cap=${PORTFOLIO_CAP:-$cap}

# name family generator arguments: sizes where the default walk takes
# 0.1 to 10 s, or where it fails although a model is planted.
generated="
  colour3-v400-s1   colour gen_colour 400 3 940 1
  colour3-v400-s2   colour gen_colour 400 3 940 2
  colour3-v500-s1   colour gen_colour 500 3 1175 1
  colour3-v500-s2   colour gen_colour 500 3 1175 2
  colour3-v600-s1   colour gen_colour 600 3 1410 1
  colour3-v600-s2   colour gen_colour 600 3 1410 2
  colour4-v200-s1   colour gen_colour 200 4 880 1
  colour4-v250-s1   colour gen_colour 250 4 1100 1
  colour4-v250-s2   colour gen_colour 250 4 1100 2
  colour4-v300-s1   colour gen_colour 300 4 1320 1
  colour5-v150-s1   colour gen_colour 150 5 1020 1
  colour5-v200-s1   colour gen_colour 200 5 1360 1
  colour5-v200-s2   colour gen_colour 200 5 1360 2
  qwh30-h50-s1      qwh    gen_qwh 30 450 1
  qwh30-h60-s1      qwh    gen_qwh 30 540 1
  qwh30-h70-s1      qwh    gen_qwh 30 630 1
  qwh35-h60-s1      qwh    gen_qwh 35 735 1
  php40             php    gen_php 40 40
  php70             php    gen_php 70 70
  php39-40          php    gen_php 39 40
  php69-70          php    gen_php 69 70
  factor10-s1       factor gen_factor 10 10 1
  factor11-s1       factor gen_factor 11 11 1
  factor11-s2       factor gen_factor 11 11 2
  factor12-s2       factor gen_factor 12 12 2"
# The structured files with a model: everything but the uniform random
# families (uf, lran, sat09-random) and the files without a model.
real="aim/aim-50-1_6-yes1-1 aim/aim-50-2_0-yes1-1 ais/ais8 ais/ais12
  beijing/2bitcomp_5 beijing/3blocks blocksworld/anomaly blocksworld/bw_large.a
  blocksworld/bw_large.c bms-rti/BMS_k3_n100_m429_2 flat/flat30-1
  flat/flat200-5 ii/ii8a1 jnh/jnh1 logistics/logistics.a parity/par8-1-c
  parity/par8-2 prime/prime289 qg/qg2-07 qg/qg3-08 sw100/sw100-1"
# The uniform random files with a model.
random="uf/uf20-01 uf/uf50-01 uf/uf100-01 uf/uf250-01 lran/f600
  sat09-random/unif-k3-r4.25-v360-c1530-S368632549-051
  sat09-random/unif-k5-r21.3-v100-c2130-S393518083-009
  sat09-random/unif-k7-r89-v65-c5785-S400088537-049"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=ON \
    >/dev/null || exit 2
fi
cmake --build "$build" -j4 --target solver check_model gen_colour gen_qwh \
  gen_php gen_factor >/dev/null || { echo "families: build failed in $build" >&2; exit 2; }
solver=${SOLVER_BIN:-$build/bin/solver}
checker=$build/bin/check_model

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$gen_dir" || exit 2

wanted() {  # NAME: listed in INSTANCES, or no list
  [ -z "${INSTANCES:-}" ] || [[ " $INSTANCES " == *" $1 "* ]]
}

# The rows: name|family|file.  A generated formula is written once and its
# planted model checked against it.
rows=()
if [[ " $sets " == *" generated "* ]]; then
  while read -r name family gen args; do
    if [ -z "$name" ] || ! wanted "$name"; then continue; fi
    f=$gen_dir/$name.cnf
    if [ ! -s "$f" ]; then
      # shellcheck disable=SC2086  # the arguments are words
      "$build/bin/$gen" $args >"$f.part" && mv "$f.part" "$f" || exit 2
    fi
    # shellcheck disable=SC2086
    if ! "$build/bin/$gen" $args --model | "$checker" "$f" >/dev/null; then
      echo "families: the planted model of $f does not hold" >&2
      exit 2
    fi
    rows+=("$name|$family|$f")
  done <<<"$generated"
fi
for set in real random; do
  [[ " $sets " == *" $set "* ]] || continue
  for r in ${!set}; do
    wanted "${r##*/}" && [ -s "$real_dir/$r.cnf" ] && rows+=("${r##*/}|${r%%/*}|$real_dir/$r.cnf")
  done
done

# One timed run, pinned to CORE (a list for taskset): writes the wall seconds to RESULT, or inf
# when it hit the cap or printed no model.  A model that check_model
# rejects or an abnormal ending writes FAIL.
run_one() {  # CORE RESULT CAP FILE CMD...
  local core=$1 result=$2 limit=$3 file=$4 start end rc out=$2.out
  shift 4
  start=$(date +%s%N)
  timeout "$limit" taskset -c "$core" "$@" >"$out" 2>/dev/null
  rc=$?
  end=$(date +%s%N)
  if grep -qx 's SATISFIABLE' "$out"; then
    if "$checker" "$file" <"$out" >"$result.why"; then
      echo "$(( (end - start) / 1000000 ))e-3" >"$result"
    else
      echo "FAIL $* : $(cat "$result.why")" >"$result"
    fi
  elif [ "$rc" -eq 124 ] || [ "$rc" -eq 0 ]; then
    echo inf >"$result"
  else
    echo "FAIL $* : status $rc" >"$result"
  fi
  rm -f "$out" "$result.why"
}

# The runs of the table, on the cores in turn: a run waits for a free core.
declare -A busy=()  # core -> pid
dispatch() {  # RESULT CAP FILE CMD...
  local core
  for (( ; ; )); do
    for core in "${cores[@]}"; do
      if [ -z "${busy[$core]:-}" ] || ! kill -0 "${busy[$core]}" 2>/dev/null; then
        run_one "$core" "$@" &
        busy[$core]=$!
        return
      fi
    done
    wait -n
  done
}
for row in "${rows[@]}"; do
  IFS='|' read -r name _ f <<<"$row"
  for walk in $walks; do
    for seed in $(seq 1 "$seeds"); do
      dispatch "$tmp/$name.$walk.$seed" "$cap" "$f" "$solver" --walk="$walk" "$f" "$seed"
    done
  done
done
wait

failures=0
# The median of RESULT files, a capped run slower than any solved one.
median_of() {  # CAP FILE...
  local limit=$1
  shift
  cat "$@" | sort -g | awk -v cap="$limit" '{ t[NR] = $1 }
    END { m = t[int((NR + 1) / 2)]
          if (NR == 0) printf "-"; else if (m == "inf") printf ">%s", cap;
          else printf "%.3f", m }'
}
solved_of() { cat "$@" | grep -vc inf; }
check_failures() {  # FILE...
  local bad
  bad=$(cat "$@" | grep '^FAIL')
  if [ -n "$bad" ]; then
    echo "$bad" >&2
    failures=$((failures + $(grep -c . <<<"$bad")))
  fi
}

echo "solver: $solver; cores ${cores[*]}, one run each at a time; seeds 1..$seeds; cap $cap s per run"
line='| %-24s | %-11s | %6s | %7s |'
header=(file family vars clauses)
rule=("$(printf -- '-%.0s' {1..24})" ----------- ------ -------)
# A column as wide as its walk's name.
width_of() { local w=$(( ${#1} + 2 )); [ "$w" -lt 8 ] && w=8; echo "$w"; }
dashes() { printf -- '-%.0s' $(seq 1 "$1"); }
for walk in $walks; do
  w=$(width_of "$walk")
  line="$line %${w}s | %6s |"
  header+=("${walk}_s" solved)
  rule+=("$(dashes "$w")" ------)
done
# Each walk but cc against cc, when cc is timed.
ratios=()
if [[ " $walks " == *" cc "* ]]; then
  for walk in $walks; do
    [ "$walk" = cc ] && continue
    ratios+=("$walk")
    w=$(width_of "$walk/c")
    line="$line %${w}s |"
    header+=("$walk/cc")
    rule+=("$(dashes "$w")")
  done
fi
line="$line\n"
# shellcheck disable=SC2059  # the format is built above
printf "$line" "${header[@]}"
# shellcheck disable=SC2059
printf "$line" "${rule[@]}"
declare -A median=()
for row in "${rows[@]}"; do
  IFS='|' read -r name family f <<<"$row"
  read -r _ _ vars clauses < <(grep -m 1 '^p cnf' "$f")
  cells=("$name" "$family" "$vars" "$clauses")
  for walk in $walks; do
    results=("$tmp/$name.$walk".*)
    check_failures "${results[@]}"
    median[$walk]=$(median_of "$cap" "${results[@]}")
    cells+=("${median[$walk]}" "$(solved_of "${results[@]}")/$seeds")
  done
  for walk in "${ratios[@]}"; do
    # the walk over cc; a capped median makes it a bound, both capped: none.
    cells+=("$(awk -v p="${median[$walk]}" -v c="${median[cc]}" 'BEGIN {
      pc = substr(p, 1, 1) == ">"; cc = substr(c, 1, 1) == ">"
      if (pc) p = substr(p, 2); if (cc) c = substr(c, 2)
      if ((pc && cc) || c + 0 <= 0) printf "-"
      else printf "%s%.2f", pc ? ">" : cc ? "<" : "", p / c }')")
  done
  # shellcheck disable=SC2059
  printf "$line" "${cells[@]}"
done

# The prob walk on the structured files: solved by every seed within the
# cap, with a median at most 3 times the default walk's.
if [[ " $sets " == *" real "* && " $walks " == *" cc "* && " $walks " == *" prob "* ]]; then
  met=0 all=0 missed=""
  declare -A structured=()
  for r in $real; do structured[${r##*/}]=1; done
  for row in "${rows[@]}"; do
    IFS='|' read -r name _ _ <<<"$row"
    [ -n "${structured[$name]:-}" ] || continue
    all=$((all + 1))
    solved=$(solved_of "$tmp/$name.prob".*)
    p=$(median_of "$cap" "$tmp/$name.prob".*) c=$(median_of "$cap" "$tmp/$name.cc".*)
    if [ "$solved" -eq "$seeds" ] && awk -v p="$p" -v c="$c" 'BEGIN {
         if (substr(c, 1, 1) == ">") c = substr(c, 2); exit !(p + 0 <= 3 * c) }'; then
      met=$((met + 1))
    else
      missed="$missed $name (prob $p s, $solved/$seeds solved; cc $c s)"
    fi
  done
  echo
  echo "prob walk on the structured files: $met of $all met (goal: every seed solved within $cap s, median at most 3 times cc's)"
  [ -n "$missed" ] && echo "  missed:$missed"
fi

# Per family, the median of all its runs of each walk; with cc, prob and
# auto timed, auto's target: at most 1.1 times the better of cc and prob
# alone, plus 5 ms.
echo
families=$(for row in "${rows[@]}"; do IFS='|' read -r _ family _ <<<"$row"; echo "$family"; done |
  awk '!seen[$0]++')
fline='| %-12s | %5s |'
fheader=(family runs)
frule=(------------ -----)
for walk in $walks; do
  w=$(width_of "$walk")
  fline="$fline %${w}s |"
  fheader+=("${walk}_s")
  frule+=("$(dashes "$w")")
done
target=0
if [[ " $walks " == *" cc "* && " $walks " == *" prob "* && " $walks " == *" auto "* ]]; then
  target=1
  fline="$fline %8s | %6s |"
  fheader+=(goal_s auto)
  frule+=(-------- ------)
fi
fline="$fline\n"
# shellcheck disable=SC2059
printf "$fline" "${fheader[@]}"
# shellcheck disable=SC2059
printf "$fline" "${frule[@]}"
for family in $families; do
  cells=("$family")
  declare -A fmedian=()
  runs=0
  for walk in $walks; do
    results=()
    for row in "${rows[@]}"; do
      IFS='|' read -r name fam _ <<<"$row"
      [ "$fam" = "$family" ] && results+=("$tmp/$name.$walk".*)
    done
    runs=${#results[@]}
    fmedian[$walk]=$(median_of "$cap" "${results[@]}")
  done
  cells+=("$runs")
  for walk in $walks; do cells+=("${fmedian[$walk]}"); done
  if [ "$target" = 1 ]; then
    cells+=($(awk -v c="${fmedian[cc]}" -v p="${fmedian[prob]}" -v a="${fmedian[auto]}" 'BEGIN {
      if (substr(c, 1, 1) == ">") c = 1e9; if (substr(p, 1, 1) == ">") p = 1e9
      if (substr(a, 1, 1) == ">") a = 1e9
      goal = 1.1 * (c < p ? c : p) + 0.005
      if (goal > 1e8) printf "- -"; else printf "%.3f %s", goal, a <= goal ? "met" : "missed" }'))
  fi
  # shellcheck disable=SC2059
  printf "$fline" "${cells[@]}"
done

# Today's portfolio: 8 seeds of the default walk at once on the colouring
# formulas, one run per seed group.
if [ "$portfolio" != none ] && [[ " $sets " == *" generated "* ]]; then
  export SOLVER=$solver
  echo
  echo "portfolio: $portfolio -j 8 --seeds=S..S+7 (cc), S in $seed_groups;" \
    "pinned to cores $portfolio_cores; cap $portfolio_cap s per run"
  pline='| %-24s | %6s | %10s | %6s | %s\n'
  # shellcheck disable=SC2059  # a table row
  printf "$pline" file groups "cc x8 s" solved "per group (s)"
  # shellcheck disable=SC2059
  printf "$pline" "$(printf -- '-%.0s' {1..24})" ------ ---------- ------ -------------
  for row in "${rows[@]}"; do
    IFS='|' read -r name family f <<<"$row"
    [ "$family" = colour ] || continue
    results=()
    for s in $seed_groups; do
      run_one "$portfolio_cores" "$tmp/$name.portfolio.$s" "$portfolio_cap" "$f" \
        "$portfolio" -j 8 --seeds="$s..$((s + 7))" "$f"
      results+=("$tmp/$name.portfolio.$s")
    done
    check_failures "${results[@]}"
    # shellcheck disable=SC2059
    printf "$pline" "$name" "${#results[@]}" "$(median_of "$portfolio_cap" "${results[@]}")" \
      "$(solved_of "${results[@]}")/${#results[@]}" \
      "$(cat "${results[@]}" | awk -v cap="$portfolio_cap" '{ printf $1 == "inf" ? " >" cap : " %.2f", $1 }')"
  done
fi

# The prob walk on the uniform random files: today's course, byte for byte.
base_solver=${BASE_SOLVER:-/work/base/build/bin/solver}
if [[ " $sets " == *" random "* ]] && [ "$base_solver" != none ] && [ -x "$base_solver" ]; then
  files=()
  for r in $random; do [ -s "$real_dir/$r.cnf" ] && files+=("$real_dir/$r.cnf"); done
  echo
  echo "prob walk on the uniform random files against $base_solver (goal: all identical):"
  ARGS=--walk=prob SEEDS=$seeds "$here/same_output.sh" "$base_solver" "$solver" "${files[@]}" |
    tail -n 1
fi

if [ "$failures" -gt 0 ]; then
  echo "families: $failures invalid or abnormal run(s)" >&2
  exit 1
fi
