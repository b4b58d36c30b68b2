#!/usr/bin/env bash
# No loop of the portfolio's scripts is left by `continue` or `break`:
# bash 5.2 never runs the trap of a signal that comes while either runs, so
# the portfolio would miss a SIGTERM or its own time limit and go on.  The
# loops test their conditions instead.  Comments may name the words.
# Usage: loops_test.sh PORTFOLIO ...
dir=$(dirname "$1")
status=0
for f in solver-portfolio slurm-array.sh slurm-array-task; do
  [ -r "$dir/$f" ] || { echo "FAIL: cannot read $dir/$f"; status=1; }
  if grep -nwE 'continue|break' "$dir/$f" | grep -vE '^[0-9]+:[[:space:]]*#'; then
    echo "FAIL: $f: a loop left by continue or break (above)"
    status=1
  fi
done
exit "$status"
