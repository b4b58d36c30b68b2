#!/usr/bin/env bash
# Median wall time to a verified model of solver-portfolio with 1, 2, 4 and
# 8 parallel runs on two hard instances, for each list of walks.  Repetition
# r (0..REPS-1) with J runs uses seeds r*8+1..r*8+J, so that the repetitions
# differ and a larger J adds seeds to the smaller one's; with two walks the
# J runs at once are the first J/2 seeds, each with both walks.
#
#   bench/portfolio.sh [BUILD_DIR]
#
# BUILD_DIR as for bench.sh (default build-bench/ in the repository).
# Environment:
#   REAL_DIR   the folder of real-world files (../shared/bench/real)
#   REPS       repetitions per figure (20)
#   JOBS       the counts of runs at once to measure ("1 2 4 8")
#   WALKS      the --walks lists to measure, one row each ("cc"; for the
#              choice of a default: "cc cc,prob prob")
#   TIMEOUT    cap per portfolio run in seconds (300)
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:-$repo/build-bench}
real_dir=${REAL_DIR:-$repo/../shared/bench/real}
reps=${REPS:-20}
counts=${JOBS:-1 2 4 8}
walk_lists=${WALKS:-cc}
limit=${TIMEOUT:-300}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=ON \
    >/dev/null || exit 2
fi
cmake --build "$build" -j4 --target solver check_model >/dev/null ||
  { echo "portfolio: build failed in $build" >&2; exit 2; }
export SOLVER=$build/bin/solver
checker=$build/bin/check_model
portfolio=$repo/scripts/solver-portfolio

instances="flat/flat200-5.cnf sat09-random/unif-k7-r89-v65-c5785-S400088537-049.cnf"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
failures=0

echo "cores: nproc $(nproc); median seconds to a model over $reps repetitions"
printf '%-46s' instance
for j in $counts; do printf ' %8s' "$j runs"; done
echo
for rel in $instances; do
  file=$real_dir/$rel
  name=${rel##*/}
  for walks in $walk_lists; do
  label=${name%.cnf}
  [ "$walks" = cc ] || label="$label [$walks]"
  printf '%-46s' "$label"
  for j in $counts; do
    times=()
    for ((r = 0; r < reps; r++)); do
      start=$(date +%s%N)
      timeout "$limit" "$portfolio" --walks="$walks" -j "$j" --seeds "$((r * 8 + 1))..$((r * 8 + j))" "$file" >"$out"
      rc=$?
      end=$(date +%s%N)
      if [ "$rc" -eq 0 ] && grep -qx 's SATISFIABLE' "$out" && "$checker" "$file" <"$out" >/dev/null; then
        times+=($(( (end - start) / 1000000 )))
      else
        echo "FAIL: $label, $j runs, repetition $r: status $rc" >&2
        failures=$((failures + 1))
        times+=($((limit * 1000)))
      fi
    done
    printf ' %8s' "$(printf '%s\n' "${times[@]}" | sort -n |
      awk '{ t[NR] = $1 } END { printf "%.2f", (t[int((NR + 1) / 2)] + t[int(NR / 2) + 1]) / 2000 }')"
  done
  echo
  done
done
[ "$failures" -eq 0 ] || { echo "portfolio: $failures failed run(s), counted as $limit s" >&2; exit 1; }
