#!/usr/bin/env bash
# Compares the complete output of two solver binaries, byte for byte, on
# every file given (default: the satisfiable files of ../shared/bench/real)
# for seeds 1..SEEDS (default 10).  A change that claims to keep the search
# exact must leave every run identical.
#   bench/same_output.sh OLD_SOLVER NEW_SOLVER [FILE...]
set -u
old=$1 new=$2
shift 2
seeds=${SEEDS:-10}
limit=${LIMIT:-300}
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
  set -- $(ls "$here"/../../shared/bench/real/*/*.cnf | grep -v -E 'hole6|dubois20|uuf50')
fi
differ=0 same=0
for f in "$@"; do
  for s in $(seq 1 "$seeds"); do
    a=$(timeout "$limit" "$old" "$f" "$s" | md5sum)
    b=$(timeout "$limit" "$new" "$f" "$s" | md5sum)
    if [ "$a" = "$b" ]; then
      same=$((same + 1))
    else
      differ=$((differ + 1))
      echo "DIFFERENT: $f seed $s"
    fi
  done
done
echo "$same runs identical, $differ different"
[ "$differ" -eq 0 ]
