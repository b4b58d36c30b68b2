#!/usr/bin/env bash
# The parallel mode's three targets, each figure beside its goal:
#
#   memory    the summed Pss (/proc/PID/smaps_rollup) of the parent and all
#             workers, sampled through the run, with 8 workers, over one
#             single run's peak Pss sampled the same way: at most 2.0, on
#             the planted 1,000,000-variable file; and the same for
#             4,000,000 variables, which must fit in the machine
#   start-up  a run with 8 workers that ends as soon as every worker has
#             set up its first try (--cutoff=0 --tries=1), over the same
#             single run: at most 1.1
#   speed     the median time to an answer with 8 workers against
#             `solver-portfolio -j 8` of the baseline build minus that
#             portfolio's start-up (its time on uf20), per file; and the
#             flip rate of one worker of 8 (the summed rate / 8, from -v)
#             against a single run's, on files no seed solves in the time:
#             within 5%
#
#   lists     the walk lists side by side with 8 workers (LISTS), and
#             today's portfolio (`solver-portfolio -j 8` of the baseline
#             build, GNU parallel based) beside them: the median time to a
#             checked answer per file and per family, on the satisfiable
#             files of ../shared/bench and generated graph colouring near
#             the threshold and quasigroup completion, a few instances
#             each; then the colouring target: with the default list, a
#             median at most half of 8 seeds of cc
#
#   bench/parallel.sh [BUILD_DIR]
#
# BUILD_DIR as for bench.sh (default build-bench/ in the repository).
# Environment:
#   BENCH_DIR   where the generated instances are kept (/tmp/solver-bench)
#   REAL_DIR    the folder of real-world files (../shared/bench/real)
#   BASE_BUILD  the baseline build for today's portfolio (/work/base/build)
#   REPS        repetitions of each speed figure (10); start-up takes 5
#   PARTS       which targets to measure ("memory startup speed")
#   BIG         1: the 4,000,000-variable file too (1)
#   LISTS       the lists of part lists, each as --walk takes it; "default"
#               is -j 8 without --walk ("cc cc,prob cc,prob:norestarts
#               cc,cc,cc,prob auto cc,auto")
#   LIST_CORES  the 8 cores of its runs, one run at a time (the last 8 cores)
#   LIST_CAP    cap per run in seconds (30)
#   SEED_GROUPS the first seeds of its seed groups: the mode runs seeds
#               S, S+1, ..., the portfolio S..S+7 ("1 9 17")
#   LIST_SETS   of "real" (the satisfiable files of REAL_DIR), "colour",
#               "qwh", "ksat" (generated uniform random 3-SAT, 1,000
#               variables at ratio 4.25, those a 20 s prob walk run solves)
#               ("real colour qwh ksat")
#   INSTANCE_SEEDS  generator seeds of the colouring and quasigroup
#               formulas ("1 2 3")
#   PORTFOLIO   the old portfolio ($BASE_BUILD/../scripts/solver-portfolio;
#               "none" leaves it out)
#   RUNS_DIR    keeps each run's time there, one file per file, column and
#               seed group, and leaves out the runs it already holds, so
#               that runs of several invocations (other LISTS, other
#               LIST_SETS) make one table (a temporary folder)
#   PRINT_ONLY  1: no runs, the tables of what RUNS_DIR holds
# Wall-clock figures move with the machine's load: the script prints the
# load average before each part.  The memory, start-up and speed parts run
# the mode with --walk=cc, the walk of the single run they compare it with
# (and of today's portfolio); part lists sets the mode's lists side by side.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
. "$here/cores.sh"
build=${1:-$repo/build-bench}
bench_dir=${BENCH_DIR:-/tmp/solver-bench}
real_dir=${REAL_DIR:-$repo/../shared/bench/real}
base=${BASE_BUILD:-/work/base/build}
reps=${REPS:-10}
parts=${PARTS:-memory startup speed lists}
big=${BIG:-1}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=ON \
    >/dev/null || exit 2
fi
cmake --build "$build" -j4 --target solver gen_planted check_model gen_colour gen_qwh gen_ksat >/dev/null ||
  { echo "parallel: build failed in $build" >&2; exit 2; }
solver=$build/bin/solver
checker=$build/bin/check_model
gen=$build/bin/gen_planted
out=$(mktemp)
trap 'rm -f "$out" "$out.pss"' EXIT
failures=0

mkdir -p "$bench_dir" || exit 2
planted() {  # VARS CLAUSES -> path, made once as bench.sh makes it
  local f=$bench_dir/planted-v$1-c$2-s1.cnf
  if [ ! -s "$f" ]; then
    "$gen" "$1" "$2" --seed 1 -o "$f.tmp" && mv "$f.tmp" "$f" || exit 2
  fi
  echo "$f"
}

load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), nproc $(nproc)"; }
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
verdict() { awk -v r="$1" -v goal="$2" 'BEGIN { print (r != "-" && r <= goal) ? "met" : "NOT met" }'; }

# The summed Pss in kB of a process and its children, now.
pss_of_tree() {
  local total=0 pid kb
  for pid in "$1" $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    kb=$(awk '/^Pss:/ { print $2; exit }' /proc/"$pid"/smaps_rollup 2>/dev/null)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

# Runs the command in the background, samples its tree every 0.1 s, and
# prints the peak summed Pss in MB once it ended.
peak_pss() {
  "$@" >"$out" &
  local pid=$! peak=0 now
  while kill -0 "$pid" 2>/dev/null; do
    now=$(pss_of_tree "$pid")
    [ "$now" -gt "$peak" ] && peak=$now
    sleep 0.1
  done
  wait "$pid"
  awk -v kb="$peak" 'BEGIN { printf "%.0f", kb / 1024 }'
}

if [[ " $parts " == *" memory "* ]]; then
  echo "== memory: peak summed Pss, 8 workers against one single run"
  load
  printf '%-12s %10s %10s %7s %6s %s\n' file single_MB 8_workers ratio goal verdict
  files=("p1m $(planted 1000000 4200000) 20")
  [ "$big" = 1 ] && files+=("p4m $(planted 4000000 16800000) 60")
  for entry in "${files[@]}"; do
    read -r name file limit <<<"$entry"
    one=$(peak_pss "$solver" -n -t "$limit" "$file" 1)
    eight=$(peak_pss "$solver" -n -t "$limit" -j 8 --walk=cc "$file")
    r=$(ratio "$eight" "$one")
    printf '%-12s %10s %10s %7s %6s %s\n' "$name" "$one" "$eight" "$r" 2.0 "$(verdict "$r" 2.0)"
    [ "$(verdict "$r" 2.0)" = met ] || failures=$((failures + 1))
  done
  echo "machine memory: $(awk '/^MemTotal:/ { printf "%.0f MB", $2 / 1024 }' /proc/meminfo)"
fi

if [[ " $parts " == *" startup "* ]]; then
  echo "== start-up: read, build and the first try's setup, median of 5 (ms)"
  load
  printf '%-12s %10s %10s %7s %6s %s\n' file single 8_workers ratio goal verdict
  for entry in "p1m $(planted 1000000 4200000)" "p100k $(planted 100000 420000)"; do
    read -r name file <<<"$entry"
    one=() eight=()
    for r in 1 2 3 4 5; do
      s=$(date +%s%N); "$solver" -n --cutoff=0 --tries=1 "$file" 1 >/dev/null; one+=("$(ms "$s")")
      s=$(date +%s%N); "$solver" -n --cutoff=0 --tries=1 -j 8 --walk=cc --seeds=1..8 "$file" >/dev/null
      eight+=("$(ms "$s")")
    done
    a=$(printf '%s\n' "${one[@]}" | median) b=$(printf '%s\n' "${eight[@]}" | median)
    r=$(ratio "$b" "$a")
    printf '%-12s %10s %10s %7s %6s %s\n' "$name" "$a" "$b" "$r" 1.1 "$(verdict "$r" 1.1)"
  done
fi

if [[ " $parts " == *" speed "* ]]; then
  echo "== speed: median seconds to a checked answer, 8 workers, $reps repetitions"
  echo "   (repetition r runs seeds r*8+1..r*8+8 in both)"
  load
  portfolio=$base/../scripts/solver-portfolio
  [ -x "$portfolio" ] || portfolio=$repo/scripts/solver-portfolio
  time_of() {  # COMMAND... -> seconds, or "fail"
    local s rc
    s=$(date +%s%N)
    timeout 300 "$@" >"$out" 2>/dev/null
    rc=$?
    [ $rc -eq 0 ] && sed 1d "$out" | "$checker" "$file" >/dev/null 2>&1 || { echo fail; return; }
    awk -v t="$(ms "$s")" 'BEGIN { printf "%.3f", t / 1000 }'
  }
  file=$repo/tests/data/real/uf20-01.cnf
  startup=()
  for ((r = 0; r < reps; r++)); do
    startup+=("$(SOLVER=$base/bin/solver time_of "$portfolio" -j 8 --seeds=$((r * 8 + 1))..$((r * 8 + 8)) "$file")")
  done
  start_s=$(printf '%s\n' "${startup[@]}" | median)
  echo "portfolio start-up (its median on uf20-01): $start_s s"
  printf '%-46s %9s %9s %9s %s\n' file mode portfolio minus_st verdict
  files=("$repo/examples/uf50-01.cnf")
  for rel in uf/uf250-01.cnf flat/flat200-5.cnf lran/f600.cnf ais/ais12.cnf qg/qg2-07.cnf \
             sat09-random/unif-k7-r89-v65-c5785-S400088537-049.cnf \
             sat09-random/unif-k3-r4.25-v360-c1530-S368632549-051.cnf \
             blocksworld/bw_large.c.cnf bms-rti/BMS_k3_n100_m429_2.cnf prime/prime289.cnf; do
    [ -f "$real_dir/$rel" ] && files+=("$real_dir/$rel")
  done
  for file in "${files[@]}"; do
    mode=() old=()
    for ((r = 0; r < reps; r++)); do
      seeds=$((r * 8 + 1))..$((r * 8 + 8))
      mode+=("$(time_of "$solver" -j 8 --walk=cc --seeds=$seeds "$file")")
      old+=("$(SOLVER=$base/bin/solver time_of "$portfolio" -j 8 --seeds=$seeds "$file")")
    done
    if printf '%s\n' "${mode[@]}" "${old[@]}" | grep -q fail; then
      echo "FAIL: a run on $file gave no checked answer" >&2
      failures=$((failures + 1))
    fi
    a=$(printf '%s\n' "${mode[@]}" | median) b=$(printf '%s\n' "${old[@]}" | median)
    net=$(awk -v b="$b" -v s="$start_s" 'BEGIN { printf "%.3f", b - s }')
    v=$(awk -v a="$a" -v n="$net" 'BEGIN { print a <= n || a <= 0.005 ? "met" : "NOT met" }')
    printf '%-46s %9s %9s %9s %s\n' "${file##*/}" "$a" "$b" "$net" "$v"
  done

  echo "== speed: flip rate of one worker of 8 against a single run (-v, 10 s)"
  load
  printf '%-12s %12s %12s %7s %s\n' file single 8_workers/8 ratio "goal 0.95..1.05"
  for entry in "p1m $(planted 1000000 4200000)" "uuf50 $real_dir/uuf/uuf50-01.cnf"; do
    read -r name file <<<"$entry"
    [ -f "$file" ] || continue
    one=$("$solver" -v -n -t 10 "$file" 1 | sed -n 's/^c summary: tries .*, \([0-9]*\) flips\/s$/\1/p')
    all=$("$solver" -v -n -t 10 -j 8 --walk=cc "$file" |
      sed -n 's/^c summary: seeds begun .*, \([0-9]*\) flips\/s$/\1/p')
    each=$(awk -v a="$all" 'BEGIN { printf "%.0f", a / 8 }')
    printf '%-12s %12s %12s %7s\n' "$name" "$one" "$each" "$(ratio "$each" "$one")"
  done
fi
if [[ " $parts " == *" lists "* ]]; then
  lists=${LISTS:-cc cc,prob cc,prob:norestarts cc,cc,cc,prob auto cc,auto}
  list_cores=${LIST_CORES:-$(last_cores 8 ,)}
  cap=${LIST_CAP:-30}
  groups=${SEED_GROUPS:-1 9 17}
  list_sets=${LIST_SETS:-real colour qwh ksat}
  instance_seeds=${INSTANCE_SEEDS:-1 2 3}
  old_portfolio=${PORTFOLIO:-$base/../scripts/solver-portfolio}
  gen_dir=$bench_dir/families
  mkdir -p "$gen_dir" || exit 2
  if [ -n "${RUNS_DIR:-}" ]; then
    runs=$RUNS_DIR
    mkdir -p "$runs" || exit 2
  else
    runs=$(mktemp -d)
    trap 'rm -f "$out" "$out.pss"; rm -rf "$runs"' EXIT
  fi
  echo "== lists: 8 workers, median seconds to a checked answer; seed groups $groups;"
  echo "   pinned to cores $list_cores, one run at a time; cap $cap s per run"
  load

  # The rows, name|family|file.  Colouring near the threshold (as
  # families.sh makes it: a flat random graph with a hidden colouring) and
  # quasigroup completion at the default walk's hardest finishing ratio.
  rows=()
  for set in $list_sets; do
    case $set in
      real)
        # The satisfiable files: all but those without a model.
        for f in "$real_dir"/*/*.cnf; do
          case ${f##*/} in hole*|dubois*|uuf*|pret*) continue ;; esac
          rel=${f#"$real_dir"/}
          name=${rel##*/}; rows+=("${name%.cnf}|${rel%%/*}|$f")
        done ;;
      colour|qwh)
        if [ "$set" = colour ]; then
          specs="colour3-v600 colour3 gen_colour 600 3 1410
                 colour4-v300 colour4 gen_colour 300 4 1320
                 colour5-v200 colour5 gen_colour 200 5 1360"
        else
          specs="qwh30-h70 qwh gen_qwh 30 630"
        fi
        while read -r stem family g args; do
          [ -n "$stem" ] || continue
          for i in $instance_seeds; do
            f=$gen_dir/$stem-s$i.cnf
            if [ ! -s "$f" ]; then
              # shellcheck disable=SC2086  # the arguments are words
              "$build/bin/$g" $args "$i" >"$f.part" && mv "$f.part" "$f" || exit 2
            fi
            # shellcheck disable=SC2086
            "$build/bin/$g" $args "$i" --model | "$checker" "$f" >/dev/null ||
              { echo "parallel: the planted model of $f does not hold" >&2; exit 2; }
            rows+=("$stem-s$i|$family|$f")
          done
        done <<<"$specs" ;;
      ksat)
        for i in ${KSAT_SEEDS:-1 2 3 4 5 6}; do
          f=$gen_dir/u3-v1000-s$i.cnf
          [ -s "$f" ] || "$build/bin/gen_ksat" 1000 4250 3 "$i" >"$f" || exit 2
          # Near the threshold about half have a model: a checked one from
          # a prob walk run of another seed settles it, once.
          if [ ! -f "$f.sat" ]; then
            timeout 20 "$solver" --walk=prob "$f" 999 | "$checker" "$f" >/dev/null 2>&1 &&
              echo yes >"$f.sat" || echo no >"$f.sat"
          fi
          [ "$(cat "$f.sat")" = yes ] && rows+=("u3-v1000-s$i|ksat|$f")
        done ;;
    esac
  done

  # One run: its seconds, inf at the cap or without a model, FAIL for a
  # model that the independent checker rejects or an abnormal ending.
  timed() {  # RESULT FILE CMD...
    local result=$1 f=$2 s rc
    shift 2
    [ -s "$result" ] || [ "${PRINT_ONLY:-0}" = 1 ] && return
    s=$(date +%s%N)
    timeout "$cap" taskset -c "$list_cores" "$@" >"$out" 2>/dev/null
    rc=$?
    if grep -qx 's SATISFIABLE' "$out"; then
      if "$checker" "$f" <"$out" >/dev/null 2>&1; then
        awk -v t="$(ms "$s")" 'BEGIN { printf "%.3f\n", t / 1000 }' >"$result"
      else
        echo "FAIL $*: the model does not hold" >&2
        failures=$((failures + 1))
      fi
    elif [ $rc -eq 124 ] || [ $rc -eq 0 ]; then
      echo inf >"$result"
    else
      echo "FAIL $*: status $rc" >&2
      failures=$((failures + 1))
    fi
  }
  columns=()
  for l in $lists; do columns+=("$l"); done
  [ "$old_portfolio" != none ] && columns+=(portfolio)
  key() { echo "$1" | tr ',:' '+-'; }  # a column as a file name
  for row in "${rows[@]}"; do
    IFS='|' read -r name family f <<<"$row"
    for g in $groups; do
      # Alternating the columns per group spreads the machine's drift.
      for l in $lists; do
        if [ "$l" = default ]; then
          timed "$runs/$name.$(key "$l").g$g" "$f" "$solver" -j 8 "$f" "$g"
        else
          timed "$runs/$name.$(key "$l").g$g" "$f" "$solver" -j 8 --walk="$l" "$f" "$g"
        fi
      done
      if [ "$old_portfolio" != none ]; then
        SOLVER=$base/bin/solver timed "$runs/$name.portfolio.g$g" "$f" \
          "$old_portfolio" -j 8 --seeds="$g..$((g + 7))" "$f"
      fi
    done
  done

  med() {  # FILE... -> the median, ">cap" when it is a capped run
    cat "$@" 2>/dev/null | sort -g | awk -v cap="$cap" '{ t[NR] = $1 }
      END { m = t[int((NR + 1) / 2)]
            if (NR == 0) printf "-"; else if (m == "inf") printf ">%s", cap;
            else printf "%.3f", m }'
  }
  table() {  # FIRST_HEADER then rows of cells
    local w=10 c
    printf '| %-28s |' "$1"
    for c in "${columns[@]}"; do printf " %*s |" "$(( ${#c} > w ? ${#c} : w ))" "$c"; done
    echo
  }
  cells() {  # NAME PATTERN: the median per column of the runs PATTERN.COLUMN
    local c w=10
    printf '| %-28s |' "$1"
    for c in "${columns[@]}"; do
      printf " %*s |" "$(( ${#c} > w ? ${#c} : w ))" "$(med "$2.$(key "$c")".g*)"
    done
    echo
  }
  echo "per file (median of ${groups// /, } as first seeds):"
  table file
  for row in "${rows[@]}"; do
    IFS='|' read -r name _ _ <<<"$row"
    cells "$name" "$runs/$name"
  done
  echo
  echo "per family (median of all its runs):"
  table family
  families=$(for row in "${rows[@]}"; do IFS='|' read -r _ fam _ <<<"$row"; echo "$fam"; done |
    awk '!seen[$0]++')
  for fam in $families; do
    pattern=""
    for row in "${rows[@]}"; do
      IFS='|' read -r name family _ <<<"$row"
      [ "$family" = "$fam" ] && pattern="$pattern $runs/$name"
    done
    # One glob for all the family's files: the list of their runs.
    printf '| %-28s |' "$fam"
    for c in "${columns[@]}"; do
      files=()
      for p in $pattern; do
        for r in "$p.$(key "$c")".g*; do [ -f "$r" ] && files+=("$r"); done
      done
      printf " %*s |" "$(( ${#c} > 10 ? ${#c} : 10 ))" "$(med "${files[@]}")"
    done
    echo
  done

  # The colouring target: the default list (-j 8 without --walk) against
  # 8 seeds of cc, over all colouring runs.
  if [[ " $lists " == *" default "* && " $lists " == *" cc "* ]]; then
    mine=() ccs=()
    for row in "${rows[@]}"; do
      IFS='|' read -r name family _ <<<"$row"
      [[ $family == colour* ]] || continue
      for g in $groups; do
        mine+=("$runs/$name.default.g$g") ccs+=("$runs/$name.cc.g$g")
      done
    done
    if [ ${#mine[@]} -gt 0 ]; then
      a=$(med "${mine[@]}") b=$(med "${ccs[@]}")
      r=$(awk -v a="$a" -v b="$b" 'BEGIN { if (substr(b,1,1) == ">" || substr(a,1,1) == ">") print "-"; else printf "%.2f", a / b }')
      echo
      printf 'colouring, 8 workers: default list %s s, 8 seeds of cc %s s, ratio %s, goal 0.5: %s\n' \
        "$a" "$b" "$r" "$(verdict "$r" 0.5)"
    fi
  fi
fi
exit $((failures > 0))
