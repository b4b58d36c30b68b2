#!/usr/bin/env bash
# Builds and runs every test twice: in the Release build, and in a build
# with AddressSanitizer and UndefinedBehaviorSanitizer that also checks
# every assert().  Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
for variant in release sanitize; do
  dir=build
  flags=(-DCMAKE_BUILD_TYPE=Release)
  if [ "$variant" = sanitize ]; then
    dir=build-sanitize
    flags+=(-DSANITIZE=ON -DASSERTS=ON)
  fi
  echo "== $variant build in $dir"
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # The tests' temporary files go to a folder of this run, empty before:
  # when they end it must be empty again, or a test left something behind.
  scratch=$(mktemp -d)
  # munged wants every folder above its socket searchable by all, and the
  # Slurm tests start one under TMPDIR.
  chmod 755 "$scratch"
  # No tests at all (a configure without GoogleTest) is a failure here.
  TMPDIR=$scratch ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error
  left=$(ls -A "$scratch" | wc -l)
  if [ "$left" -ne 0 ]; then
    echo "== the tests left $left entries in $scratch:"
    ls -A "$scratch"
    exit 1
  fi
  rmdir "$scratch"
done
