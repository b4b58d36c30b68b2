#!/usr/bin/env bash
# solver-portfolio's time to a verified model, in two parts:
#
#   scaling  the median with 1, 2, 4 and 8 seeds at once on two hard
#            instances, for each list of walks.  Repetition r (0..REPS-1)
#            with J runs uses seeds r*8+1..r*8+J, so that the repetitions
#            differ and a larger J adds seeds to the smaller one's; with two
#            walks the J runs at once are the first J/2 seeds, each with
#            both walks.
#   against  this portfolio (one solver --jobs=8) against the baseline's
#            (GNU parallel, which it needs, starting 8 solvers) with 8 jobs
#            and the same seeds, r*8+1..r*8+8, on the bundled file and
#            every satisfiable file of the real folder (its README's table
#            says which); the two are run by turns, new then old, for each
#            repetition, so that a change in the machine's load falls on
#            both.  Per file the medians, their ratio (new over old) and
#            their difference.
#
#   bench/portfolio.sh [BUILD_DIR]
#
# BUILD_DIR as for bench.sh (default build-bench/ in the repository).
# Environment:
#   PARTS      the parts to measure ("scaling against")
#   REAL_DIR   the folder of real-world files (../shared/bench/real)
#   REPS       repetitions per figure (20 for scaling, 10 against)
#   JOBS       the counts of runs at once to measure ("1 2 4 8")
#   WALKS      the --walks lists to measure, one row each ("cc"; for the
#              choice of a default: "cc cc,prob prob")
#   TIMEOUT    cap per portfolio run in seconds (300)
#   BASE       the baseline's checkout, with its build in BASE/build
#              (/work/base); the against part is skipped without it
#   CORES      a taskset CPU list for every portfolio run ("" for none)
#   FILES      the files of the against part, separated by blanks (the
#              bundled file and the real folder's satisfiable files)
# Wall-clock figures move with the machine's load: the script prints the
# load average before each part.
set -u

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:-$repo/build-bench}
real_dir=${REAL_DIR:-$repo/../shared/bench/real}
parts=${PARTS:-scaling against}
counts=${JOBS:-1 2 4 8}
walk_lists=${WALKS:-cc}
limit=${TIMEOUT:-300}
base=${BASE:-/work/base}
pin=()
[ -z "${CORES:-}" ] || pin=(taskset -c "$CORES")

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=ON \
    >/dev/null || exit 2
fi
cmake --build "$build" -j4 --target solver check_model >/dev/null ||
  { echo "portfolio: build failed in $build" >&2; exit 2; }
solver=$build/bin/solver
checker=$build/bin/check_model
portfolio=$repo/scripts/solver-portfolio

out=$(mktemp)
trap 'rm -f "$out"' EXIT
failures=0

load() { echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg)"; }
median() {
  sort -n | awk '{ t[NR] = $1 } END { printf "%.3f", (t[int((NR + 1) / 2)] + t[int(NR / 2) + 1]) / 2000 }'
}

# time_of LABEL FILE SOLVER PORTFOLIO ARGS...: the milliseconds of one
# portfolio run on FILE, whose model the checker must accept; a failed run
# counts as the cap.
time_of() {
  local label=$1 file=$2 s rc end
  export SOLVER=$3
  shift 3
  s=$(date +%s%N)
  timeout "$limit" "${pin[@]}" "$@" "$file" >"$out"
  rc=$?
  end=$(date +%s%N)
  if [ "$rc" -eq 0 ] && grep -qx 's SATISFIABLE' "$out" && "$checker" "$file" <"$out" >/dev/null; then
    echo $(((end - s) / 1000000))
  else
    echo "FAIL: $label: status $rc" >&2
    echo $((limit * 1000))
    return 1
  fi
}

if [[ " $parts " == *" scaling "* ]]; then
  reps=${REPS:-20}
  echo "== scaling: cores: nproc $(nproc); median seconds to a model over $reps repetitions"
  load
  printf '%-46s' instance
  for j in $counts; do printf ' %8s' "$j runs"; done
  echo
  for rel in flat/flat200-5.cnf sat09-random/unif-k7-r89-v65-c5785-S400088537-049.cnf; do
    file=$real_dir/$rel
    name=${rel##*/}
    for walks in $walk_lists; do
      label=${name%.cnf}
      [ "$walks" = cc ] || label="$label [$walks]"
      printf '%-46s' "$label"
      for j in $counts; do
        times=()
        for ((r = 0; r < reps; r++)); do
          times+=("$(time_of "$label, $j runs, repetition $r" "$file" "$solver" \
            "$portfolio" --walks="$walks" -j "$j" --seeds "$((r * 8 + 1))..$((r * 8 + j))")") ||
            failures=$((failures + 1))
        done
        printf ' %8s' "$(printf '%s\n' "${times[@]}" | median)"
      done
      echo
    done
  done
fi

if [[ " $parts " == *" against "* ]]; then
  reps=${REPS:-10}
  old_portfolio=$base/scripts/solver-portfolio old_solver=$base/build/bin/solver
  if [ ! -x "$old_portfolio" ] || [ ! -x "$old_solver" ]; then
    echo "== against: no baseline at $base (BASE): skipped"
  else
    echo "== against: median seconds to a checked model, 8 jobs, $reps repetitions by turns"
    echo "   new: $portfolio with $solver"
    echo "   old: $old_portfolio with $old_solver"
    load
    if [ -n "${FILES:-}" ]; then
      read -r -a files <<<"$FILES"
    else
      files=("$repo/examples/uf50-01.cnf")
      # The satisfiable files of the real folder's table.
      while read -r rel; do files+=("$real_dir/${rel#real/}"); done < <(
        sed -n 's/^| `\(real\/[^`]*\)` |.*| SAT | .*/\1/p' "$real_dir/../README.md" 2>/dev/null)
    fi
    printf '%-52s %8s %8s %7s %8s\n' file new old new/old old-new
    all_new=() all_old=()
    for file in "${files[@]}"; do
      new=() old=()
      for ((r = 0; r < reps; r++)); do
        seeds=$((r * 8 + 1))..$((r * 8 + 8))
        new+=("$(time_of "new, ${file##*/}, repetition $r" "$file" "$solver" \
          "$portfolio" -j 8 --seeds="$seeds")") || failures=$((failures + 1))
        old+=("$(time_of "old, ${file##*/}, repetition $r" "$file" "$old_solver" \
          "$old_portfolio" -j 8 --seeds="$seeds")") || failures=$((failures + 1))
      done
      a=$(printf '%s\n' "${new[@]}" | median) b=$(printf '%s\n' "${old[@]}" | median)
      all_new+=("$a") all_old+=("$b")
      printf '%-52s %8s %8s %7s %8s\n' "${file##*/}" "$a" "$b" \
        "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')" \
        "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b - a }')"
    done
    # The medians over the files of the per-file medians (in seconds).
    a=$(printf '%s\n' "${all_new[@]}" | awk '{ print $1 * 1000 }' | median)
    b=$(printf '%s\n' "${all_old[@]}" | awk '{ print $1 * 1000 }' | median)
    printf '%-52s %8s %8s %7s %8s\n' "median over the ${#files[@]} files" "$a" "$b" \
      "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')" \
      "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b - a }')"
  fi
fi
[ "$failures" -eq 0 ] || { echo "portfolio: $failures failed run(s), counted as $limit s" >&2; exit 1; }
