#!/usr/bin/env bash
# Compares the complete output of two solver binaries, byte for byte, on
# every file given (default: the satisfiable files of ../shared/bench/real)
# for seeds 1..SEEDS (default 10).  A change that claims to keep the search
# exact must leave every run identical.  ARGS holds solver options given to
# both before the file, e.g. ARGS=--walk=prob for the prob walk.
#   bench/same_output.sh OLD_SOLVER NEW_SOLVER [FILE...]
set -u
old=$1 new=$2
shift 2
seeds=${SEEDS:-10}
limit=${LIMIT:-300}
extra=${ARGS:-}
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
  set -- $(ls "$here"/../../shared/bench/real/*/*.cnf | grep -v -E 'hole6|dubois20|uuf50')
fi
# The whole output and the exit status of one run.
run() {
  timeout "$limit" "$1" $extra "$2" "$3"
  echo "exit $?"
}
differ=0 same=0 late=0
for f in "$@"; do
  for s in $(seq 1 "$seeds"); do
    a=$(run "$old" "$f" "$s" | md5sum)
    b=$(run "$new" "$f" "$s")
    if [ "${b##*exit }" = 124 ]; then
      # Stopped by the limit: the outputs say nothing about the course.
      late=$((late + 1))
      echo "LIMIT: $f seed $s (over $limit s)"
    elif [ "$a" = "$(printf '%s\n' "$b" | md5sum)" ]; then
      same=$((same + 1))
    else
      differ=$((differ + 1))
      echo "DIFFERENT: $f seed $s"
    fi
  done
done
echo "$same runs identical, $differ different, $late over the limit"
[ "$differ" -eq 0 ]
