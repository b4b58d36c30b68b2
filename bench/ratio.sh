#!/usr/bin/env bash
# bench/ratio.sh OLD NEW [FILE...]
#
# Speed of one build against another: runs OLD's and NEW's bench_run in
# alternating rounds (old, new, old, new, ...) on one pinned core, and
# prints for every file the median of the per-round ratios
# new flips/s / old flips/s, with the peak resident size of both.
#
# OLD and NEW are build directories (their bin/bench_run is used) or
# bench_run programs themselves.  Without FILE arguments the files are p100k
# and p1m from $BENCH_DIR (those two names work as FILE too); a FILE may
# also be a name of the real folder's files without .cnf (flat200-5,
# bw_large.c, ...).
#
# Environment:
#   ROUNDS      alternating rounds per file (7)
#   CPU         core to pin to with taskset (the last core)
#   FLIPS       flip budget of every run (500000; 1000000 for p1m)
#   SEED        seed of every run (1)
#   BENCH_DIR   generated files (/tmp/solver-bench)
#   REAL_DIR    real-world files (../shared/bench/real, or ../../shared/...)
#
# A ratio above 1 means NEW is faster.  Output lines:
#   NAME  ratio=MEDIAN (min..max over ROUNDS)  old=FLIPS/S new=FLIPS/S
#         rss_old=MB rss_new=MB
# where old/new are the medians of each side's flips/s and rss is the
# largest getrusage maximum resident size over its runs.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -lt 2 ]; then
  echo "usage: $0 OLD NEW [FILE...]" >&2
  exit 2
fi
program() {
  if [ -d "$1" ]; then echo "$1/bin/bench_run"; else echo "$1"; fi
}
old=$(program "$1")
new=$(program "$2")
shift 2
for p in "$old" "$new"; do
  [ -x "$p" ] || { echo "$0: no bench_run at $p" >&2; exit 2; }
done

rounds=${ROUNDS:-7}
. "$repo/bench/cores.sh"
cpu=${CPU:-$(last_cores 1)}
seed=${SEED:-1}
bench_dir=${BENCH_DIR:-/tmp/solver-bench}
real_dir=${REAL_DIR:-$repo/../shared/bench/real}
# A worktree one level further down finds the folder beside its parent.
[ -d "$real_dir" ] || [ -n "${REAL_DIR:-}" ] ||
  real_dir=$repo/../../shared/bench/real

files=("$@")
[ ${#files[@]} -gt 0 ] || files=(p100k p1m)

resolve() {
  if [ -f "$1" ]; then echo "$1"; return; fi
  case "$1" in
    p100k) echo "$bench_dir/planted-v100000-c420000-s1.cnf"; return ;;
    p1m) echo "$bench_dir/planted-v1000000-c4200000-s1.cnf"; return ;;
  esac
  local found
  found=$(find "$real_dir" -name "$1.cnf" -o -name "$1*.cnf" 2>/dev/null |
          sort | head -n 1)
  [ -n "$found" ] || { echo "$0: no file $1" >&2; exit 2; }
  echo "$found"
}

field() {  # field NAME LINE
  sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"
}

median() {  # median of the arguments
  printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {
    if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

run() {  # run PROGRAM FILE FLIPS -> the key=value line
  local line
  line=$(taskset -c "$cpu" "$1" "$2" "$seed" "$3") || {
    echo "$0: $1 failed on $2" >&2; exit 1; }
  echo "$line"
}

for f in "${files[@]}"; do
  path=$(resolve "$f")
  name=$(basename "$path" .cnf)
  case "$name" in
    planted-v100000-*) name=p100k ;;
    planted-v1000000-*) name=p1m ;;
  esac
  flips=${FLIPS:-500000}
  [ "$name" = p1m ] && flips=${FLIPS:-1000000}
  ratios=() old_rates=() new_rates=()
  rss_old=0 rss_new=0
  for ((r = 0; r < rounds; r++)); do
    a=$(run "$old" "$path" "$flips")
    b=$(run "$new" "$path" "$flips")
    ra=$(field flips_per_s "$a")
    rb=$(field flips_per_s "$b")
    old_rates+=("$ra") new_rates+=("$rb")
    ratios+=("$(awk -v a="$ra" -v b="$rb" 'BEGIN { printf "%.4f", b / a }')")
    rss_old=$(awk -v x="$rss_old" -v y="$(field maxrss_mb "$a")" \
              'BEGIN { print (y > x ? y : x) }')
    rss_new=$(awk -v x="$rss_new" -v y="$(field maxrss_mb "$b")" \
              'BEGIN { print (y > x ? y : x) }')
  done
  sorted=$(printf '%s\n' "${ratios[@]}" | sort -g)
  printf '%-12s ratio=%.3f (%s..%s)  old=%.0f new=%.0f  rss_old=%s rss_new=%s\n' \
    "$name" "$(median "${ratios[@]}")" "$(head -n 1 <<<"$sorted")" \
    "$(tail -n 1 <<<"$sorted")" "$(median "${old_rates[@]}")" \
    "$(median "${new_rates[@]}")" "$rss_old" "$rss_new"
done
