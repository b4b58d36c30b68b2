#!/usr/bin/env bash
# Runs the solver on every satisfiable benchmark file with seeds 1..5,
# checks every model it prints with check_model, and prints per file the
# seeds solved and the median and maximum wall time.
#
#   bench/check_real.sh [BUILD_DIR [BENCH_DIR]]
#
# BUILD_DIR defaults to build/, BENCH_DIR to the shared benchmark folder
# next to the repository.  Exits 1 when a model is invalid or a run ends
# abnormally (crash, bad status line); a run that hits the time limit only
# counts as not solved.
set -u

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
bench=${2:-$here/../../shared/bench/real}
solver=$build/bin/solver
checker=$build/bin/check_model
limit=120
seeds="1 2 3 4 5"
# The unsatisfiable files: a local search can only spend its budget on them.
unsat="uuf50-01.cnf hole6.cnf dubois20.cnf"

for tool in "$solver" "$checker"; do
  if [ ! -x "$tool" ]; then
    echo "check_real: $tool not found; build the project first" >&2
    exit 2
  fi
done
if [ ! -d "$bench" ]; then
  echo "check_real: no benchmark folder $bench" >&2
  exit 2
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
failures=0

printf '%-58s %6s %9s %9s\n' file solved median_s max_s
while IFS= read -r file; do
  name=${file##*/}
  case " $unsat " in *" $name "*) continue ;; esac
  solved=0
  times=""
  for seed in $seeds; do
    start=$(date +%s%N)
    timeout "$limit" "$solver" "$file" "$seed" >"$out"
    rc=$?
    end=$(date +%s%N)
    times="$times $(( (end - start) / 1000000 ))"
    if [ "$rc" -eq 124 ]; then
      continue
    fi
    if [ "$rc" -ne 0 ]; then
      echo "FAIL: $name seed $seed: exit status $rc" >&2
      failures=$((failures + 1))
      continue
    fi
    if grep -qx 's UNKNOWN' "$out"; then
      continue
    fi
    if message=$("$checker" "$file" <"$out"); then
      solved=$((solved + 1))
    else
      echo "FAIL: $name seed $seed: $message" >&2
      failures=$((failures + 1))
    fi
  done
  stats=$(printf '%s\n' $times | sort -n | awk '
    { t[NR] = $1 }
    END { printf "%9.3f %9.3f", t[int((NR + 1) / 2)] / 1000, t[NR] / 1000 }')
  printf '%-58s %4d/5 %s\n' "${file#"$bench"/}" "$solved" "$stats"
done < <(find "$bench" -name '*.cnf' | sort)

if [ "$failures" -gt 0 ]; then
  echo "check_real: $failures invalid or abnormal run(s)" >&2
  exit 1
fi
