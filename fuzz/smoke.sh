#!/usr/bin/env bash
# CI's short fuzzing run: builds the three targets (fuzz/build.sh) and runs
# each for FUZZ_SECONDS (25 by default; the reader and the run take about
# half of that to load their corpora) from its committed corpus; with the
# replay main, where clang has no libFuzzer, each target replays its corpus
# once instead.  New inputs and crashes go to a temporary folder that is
# removed at the end; a fault fails the run, and the log shows the input
# (the "Base64:" line).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-25}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
JOBS=${JOBS:-4} sh fuzz/build.sh "$out"

fuzz() {  # TARGET MAX_LEN CORPUS...
  local target=$1 max_len=$2 status=0
  shift 2
  echo "== $target"
  mkdir "$out/new-$target"
  "$out/$target" "$out/new-$target" "$@" -max_total_time="$seconds" -max_len="$max_len" \
    -rss_limit_mb=4096 -timeout=60 -artifact_prefix="$out/" -print_final_stats=1 \
    >"$out/$target.log" 2>&1 || status=$?
  # Without the progress lines, the new functions and the dictionary.
  grep -Ev '^(#|INFO: |"|[[:space:]]+NEW_FUNC)' "$out/$target.log" || true
  if [ "$status" -ne 0 ]; then
    echo "== $target failed with status $status"
    exit 1
  fi
}
fuzz reader_fuzz 1048576 tests/input/corpus
fuzz run_fuzz 1048576 tests/input/corpus-run
fuzz options_fuzz 4096 tests/input/corpus-options
