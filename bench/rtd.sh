#!/usr/bin/env bash
# Runtime distribution of the solver on two hard instances: the solver runs
# with seeds 1..SEEDS, every model is checked, and the fraction of seeds
# solved within t seconds is plotted against t (log scale) into one PNG.
#
#   bench/rtd.sh [BUILD_DIR]
#
# BUILD_DIR as for bench.sh (default build-bench/ in the repository).
# Environment:
#   SOLVER_BIN   solver program to time (default BUILD_DIR/bin/solver)
#   REAL_DIR     the folder of real-world files (../shared/bench/real)
#   BENCH_DIR    where the run times are written (/tmp/solver-bench)
#   SEEDS        seeds per instance (30)
#   TIMEOUT      cap per run in seconds (60)
#   OUT          the plot (BENCH_DIR/rtd.png; OUT=bench/rtd.png renews the
#                README's picture)
# The plot needs gnuplot (Debian's gnuplot-nox).
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:-$repo/build-bench}
real_dir=${REAL_DIR:-$repo/../shared/bench/real}
bench_dir=${BENCH_DIR:-/tmp/solver-bench}
seeds=${SEEDS:-30}
limit=${TIMEOUT:-60}
png=${OUT:-$bench_dir/rtd.png}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=ON \
    >/dev/null || exit 2
fi
cmake --build "$build" -j4 --target solver check_model >/dev/null ||
  { echo "rtd: build failed in $build" >&2; exit 2; }
solver=${SOLVER_BIN:-$build/bin/solver}
checker=$build/bin/check_model
command -v gnuplot >/dev/null ||
  { echo "rtd: gnuplot not found (Debian: apt-get install gnuplot-nox)" >&2; exit 2; }

instances="sat09-random/unif-k7-r89-v65-c5785-S400088537-049.cnf flat/flat200-5.cnf"
mkdir -p "$bench_dir" || exit 2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
failures=0
plots=""

for rel in $instances; do
  file=$real_dir/$rel
  name=${rel##*/}
  name=${name%.cnf}
  data=$bench_dir/rtd-$name.dat
  times=""
  for seed in $(seq 1 "$seeds"); do
    start=$(date +%s%N)
    timeout "$limit" "$solver" "$file" "$seed" >"$out"
    rc=$?
    end=$(date +%s%N)
    if [ "$rc" -eq 0 ] && grep -qx 's SATISFIABLE' "$out"; then
      if msg=$("$checker" "$file" <"$out"); then
        times="$times $(( (end - start) / 1000000 ))"
      else
        echo "FAIL: $name seed $seed: $msg" >&2
        failures=$((failures + 1))
      fi
    elif [ "$rc" -ne 124 ] && [ "$rc" -ne 0 ]; then
      echo "FAIL: $name seed $seed: exit status $rc" >&2
      failures=$((failures + 1))
    fi
  done
  # One point per solved seed: (time, fraction solved by then), as a step.
  printf '%s\n' $times | sort -n | awk -v n="$seeds" '
    BEGIN { print "0.001 0" }
    NF { k++; printf "%.3f %.4f\n", ($1 < 1 ? 1 : $1) / 1000, k / n }' >"$data"
  solved=$(( $(wc -l <"$data") - 1 ))
  echo "$name: $solved/$seeds solved within ${limit} s (times in $data)"
  plots="$plots${plots:+, }'$data' using 1:2 with steps lw 2 title '$name ($solved/$seeds)'"
done

gnuplot <<EOF
set terminal pngcairo size 800,500 font ",10"
set output '$png'
set title 'Runtime distribution, seeds 1..$seeds, cap ${limit} s'
set xlabel 'wall time (s)'
set ylabel 'fraction of seeds solved'
set logscale x
set xrange [0.001:$limit]
set yrange [0:1.05]
set grid
set key left top
plot $plots
EOF
echo "rtd: wrote $png"
[ "$failures" -eq 0 ] || { echo "rtd: $failures invalid or abnormal run(s)" >&2; exit 1; }
