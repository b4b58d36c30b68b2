#!/usr/bin/env bash
# The benchmark table: for each instance the time to read and build, the
# flip rate over a fixed budget, the time to a verified model (median over
# seeds) and the memory figures.  See bench/README.md for the columns.
#
#   bench/bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench/ in the repository) is configured as a
# Release build and the programs the benchmark needs are built there.
# Environment:
#   BENCH_DIR     where the generated instances are kept (/tmp/solver-bench)
#   REAL_DIR      the folder of real-world files (../shared/bench/real)
#   SOLVER_BIN    solver program to time   (default BUILD_DIR/bin/solver)
#   BENCH_RUN     bench_run program to use (default BUILD_DIR/bin/bench_run)
#                 Both may point into an older build to measure it with the
#                 same tools (gen_planted and check_model stay from BUILD_DIR).
#   FLIPS         flip budget of the bench_run try on the generated files
#                 (200000); it runs once there
#   FLIPS_REAL    flip budget on the real files (2000000); the try runs
#                 REPS times (3) and the run with the median rate is shown
#   TIMEOUT       cap per solver run in seconds (300)
#   TIMEOUT_BIG   cap per solver run for the 1M and 4M files (TIMEOUT)
#   INSTANCES     names to run, a subset of: p100k p1m p4m and the real file
#                 names without .cnf (default: all of them)
#   ALL_REAL=1    every satisfiable real file instead of the harder ones
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:-$repo/build-bench}
bench_dir=${BENCH_DIR:-/tmp/solver-bench}
real_dir=${REAL_DIR:-$repo/../shared/bench/real}
flips=${FLIPS:-200000}
flips_real=${FLIPS_REAL:-2000000}
reps=${REPS:-3}
timeout_s=${TIMEOUT:-300}
timeout_big=${TIMEOUT_BIG:-$timeout_s}

# Release build of what the benchmark runs; a no-op when it is up to date.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=ON \
    >/dev/null || exit 2
fi
cmake --build "$build" -j4 --target solver gen_planted check_model bench_run \
  >/dev/null || { echo "bench: build failed in $build" >&2; exit 2; }

solver=${SOLVER_BIN:-$build/bin/solver}
bench_run=${BENCH_RUN:-$build/bin/bench_run}
gen=$build/bin/gen_planted
checker=$build/bin/check_model
for tool in "$solver" "$bench_run" "$gen" "$checker"; do
  [ -x "$tool" ] || { echo "bench: $tool not found" >&2; exit 2; }
done

# The generated instances: planted 3-SAT at ratio 4.2, seed 1, made once.
mkdir -p "$bench_dir" || exit 2
planted() {  # VARS CLAUSES -> path
  local f=$bench_dir/planted-v$1-c$2-s1.cnf
  if [ ! -s "$f" ]; then
    "$gen" "$1" "$2" --seed 1 -o "$f.tmp" && mv "$f.tmp" "$f" || exit 2
  fi
  echo "$f"
}

# name path seeds timeout flips bench_run-repeats
list=()
want() { [ -z "${INSTANCES:-}" ] || case " $INSTANCES " in *" $1 "*) ;; *) return 1 ;; esac; }
want p100k && list+=("p100k $(planted 100000 420000) 3 $timeout_s $flips 1")
want p1m && list+=("p1m $(planted 1000000 4200000) 1 $timeout_big $flips 1")
want p4m && list+=("p4m $(planted 4000000 16800000) 1 $timeout_big $flips 1")

unsat=" uuf50-01 hole6 dubois20 "
harder=" flat200-5 bw_large.c f600 prime289 unif-k3-r4.25-v360-c1530-S368632549-051 "
harder+=" unif-k7-r89-v65-c5785-S400088537-049 BMS_k3_n100_m429_2 ais12 qg2-07 "
if [ -d "$real_dir" ]; then
  while IFS= read -r f; do
    name=${f##*/}
    name=${name%.cnf}
    case "$unsat" in *" $name "*) continue ;; esac
    if [ "${ALL_REAL:-0}" != 1 ]; then
      case "$harder" in *" $name "*) ;; *) continue ;; esac
    fi
    want "$name" && list+=("$name $f 5 $timeout_s $flips_real $reps")
  done < <(find "$real_dir" -name '*.cnf' | sort)
else
  echo "bench: no folder $real_dir, real files skipped" >&2
fi

out=$(mktemp)
tm=$(mktemp)
trap 'rm -f "$out" "$tm"' EXIT
failures=0

field() {  # KEY LINE
  local v
  v=$(printf '%s\n' "$2" | tr ' ' '\n' | sed -n "s/^$1=//p")
  echo "${v:--}"
}

echo "solver: $solver"
echo "bench_run: $bench_run (seed 1, $flips flips, fresh tries after a model;"
echo "  real files: $flips_real flips, median rate of $reps runs)"
printf '%-40s %8s %9s %7s %10s %6s %9s %7s %8s %8s %8s %8s %7s\n' \
  instance vars clauses read_s flips/s solved model_s peak_MB rss_MB \
  model_MB base_MB solv_MB rss/mod
for entry in "${list[@]}"; do
  read -r name file seeds limit budget repeats <<<"$entry"

  # The bench_run figures; of several runs the one with the median rate.
  runs=""
  rc=0
  for r in $(seq 1 "$repeats"); do
    one=$(timeout "$limit" "$bench_run" "$file" 1 "$budget")
    rc=$?
    [ -n "$one" ] && runs="$runs$one"$'\n'
  done
  line=$(printf '%s' "$runs" | awk 'NF {
      for (i = 1; i <= NF; i++) if ($i ~ /^flips_per_s=/) r = substr($i, 13)
      print r, $0 }' | sort -g | awk '{ l[NR] = $0 }
      END { if (NR) { m = l[int((NR + 1) / 2)]; sub(/^[^ ]* /, "", m); print m } }')
  if [ -z "$line" ]; then
    if [ "$rc" -eq 124 ]; then
      echo "bench: bench_run on $name hit the ${limit} s cap" >&2
    else
      echo "FAIL: bench_run on $name gave no figures (status $rc)" >&2
      failures=$((failures + 1))
    fi
  fi

  # Time to a verified model: the solver with seeds 1..N, every model
  # checked; a run that hits the cap counts as slower than every solved one.
  times=()
  solved=0
  rss_max=0
  for seed in $(seq 1 "$seeds"); do
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$tm" \
      timeout "$limit" "$solver" "$file" "$seed" >"$out"
    rc=$?
    end=$(date +%s%N)
    if [ "$rc" -eq 124 ] || ! grep -qx 's SATISFIABLE' "$out"; then
      [ "$rc" -eq 124 ] || [ "$rc" -eq 0 ] || {
        echo "FAIL: $name seed $seed: exit status $rc" >&2
        failures=$((failures + 1)); }
      times+=(inf)
      continue
    fi
    if msg=$("$checker" "$file" <"$out"); then
      rss_kb=$(tail -n 1 "$tm")
      times+=("$(( (end - start) / 1000000 ))e-3")
      solved=$((solved + 1))
      [ "$rss_kb" -gt "$rss_max" ] && rss_max=$rss_kb
    else
      echo "FAIL: $name seed $seed: $msg" >&2
      failures=$((failures + 1))
      times+=(inf)
    fi
  done
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk -v cap="$limit" '
    { t[NR] = $1 }
    END { m = t[int((NR + 1) / 2)]
          if (m == "inf") printf ">%s", cap; else printf "%.3f", m }')

  model_mb=$(awk -v b="$(field model_bytes "$line")" '
    BEGIN { if (b == "-") printf "-"; else printf "%.1f", b / 1048576 }')
  base=$(field base_rss_mb "$line")
  rss=$(field maxrss_mb "$line")
  ratio=$(awk -v r="$rss" -v m="$model_mb" -v b="$base" '
    BEGIN { if (r == "-" || m + b <= 0) printf "-"; else printf "%.3f", r / (m + b) }')
  solv_mb=$(awk -v k="$rss_max" 'BEGIN { if (k > 0) printf "%.1f", k / 1024; else printf "-" }')
  printf '%-40.40s %8s %9s %7s %10s %4s/%d %9s %7s %8s %8s %8s %8s %7s\n' \
    "$name" "$(field vars "$line")" "$(field clauses "$line")" \
    "$(field read_build_s "$line")" "$(field flips_per_s "$line")" \
    "$solved" "$seeds" "$median" "$(field peak_mb "$line")" "$rss" \
    "$model_mb" "$base" "$solv_mb" "$ratio"
done

if [ "$failures" -gt 0 ]; then
  echo "bench: $failures invalid or abnormal run(s)" >&2
  exit 1
fi
