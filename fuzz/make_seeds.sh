#!/usr/bin/env bash
# Writes the hand-made seeds of the three corpora (fuzz/README.md says what
# each one reaches).  The committed corpora hold them already; this is how
# they were made.
#   fuzz/make_seeds.sh BUILD      (BUILD: a CMake build, for gen_planted)
set -euo pipefail
cd "$(dirname "$0")/.."
planted=${1:?usage: make_seeds.sh BUILD}/bin/gen_planted
reader=tests/input/corpus
run=tests/input/corpus-run
options=tests/input/corpus-options
mkdir -p "$reader" "$run" "$options"

# One clause 1..k 1..k (k+1) under the units -1..-k: every variable of the
# clause stands in it twice, and propagation takes both copies out.
repeats() {
  local k=$1
  awk -v k="$k" 'BEGIN {
    printf "p cnf %d %d\n", k + 1, k + 1
    for (r = 0; r < 2; r++) for (v = 1; v <= k; v++) printf "%d ", v
    printf "%d 0\n", k + 1
    for (v = 1; v <= k; v++) printf "-%d 0\n", v
  }'
}
repeats 40000 >"$reader/long-clause-repeats-units.cnf"

# A tautology of k variables, each as v -v v, and a clause of k variables,
# each twice and negative, that the units 1..k shorten to (k+2); the
# tautology is true whatever the units say.
awk -v k=20000 'BEGIN {
  printf "p cnf %d %d\n", k + 2, k + 2
  for (v = 1; v <= k; v++) printf "%d -%d %d ", v, v, v
  printf "%d 0\n", k + 1
  for (v = 1; v <= k; v++) printf "-%d -%d ", v, v
  printf "%d 0\n", k + 2
  for (v = 1; v <= k; v++) printf "%d 0\n", v
}' >"$reader/long-clauses-both-polarities.cnf"

# The repeated clause compressed in every format the reader decodes.
small=$(mktemp)
trap 'rm -f "$small"' EXIT
repeats 3000 >"$small"
xz -9 -c "$small" >"$reader/long-clause-repeats.xz"
xz --format=lzma -c "$small" >"$reader/long-clause-repeats.lzma"
gzip -9 -n -c "$small" >"$reader/long-clause-repeats.gz"
bzip2 -9 -c "$small" >"$reader/long-clause-repeats.bz2"
zstd -q -19 -c "$small" >"$reader/long-clause-repeats.zst"

# Empty clauses: the first, one among others, and the last.
printf 'p cnf 4 5\n0\n1 -2 0\n0\n3 4 0\n0\n' >"$reader/empty-clauses.cnf"
cp "$reader/empty-clauses.cnf" "$run/empty-clauses.cnf"

# Units that propagate through binary clauses into a conflict; what is left
# has models, none of them a model of the file.
printf 'p cnf 5 5\n1 0\n-1 2 0\n-2 -1 0\n3 4 5 0\n-3 -4 0\n' >"$run/unit-conflict.cnf"
cp "$run/unit-conflict.cnf" "$reader/unit-conflict.cnf"

# Planted formulas with long clauses of repeated variables in both signs
# added after their clauses: 3-SAT with units and chains, and 5-SAT.
with_long_clauses() {  # FILE LONG LENGTH SEED
  awk -v long="$2" -v length_="$3" -v seed="$4" '
    NR == 1 { vars = $3; clauses = $4; next }
    { body = body $0 "\n" }
    END {
      srand(seed)
      printf "p cnf %d %d\n%s", vars, clauses + long, body
      for (c = 0; c < long; c++) {
        for (j = 0; j < length_; j++) {
          v = 1 + int(rand() * vars)
          # Each variable comes two or three times, some of them in both signs.
          n = 2 + int(rand() * 2)
          for (r = 0; r < n; r++) printf "%s%d ", (rand() < 0.3 ? "-" : ""), v
          j += n - 1
        }
        printf "0\n"
      }
    }' "$1"
}
tmp=$(mktemp)
"$planted" 60 250 --k 3 --seed 11 --units 3 --chains 2 -o "$tmp"
with_long_clauses "$tmp" 3 60 1 >"$run/planted3-units-long-repeats.cnf"
"$planted" 30 500 --k 5 --seed 12 -o "$tmp"
with_long_clauses "$tmp" 2 20 2 >"$run/planted5-long-repeats.cnf"
rm -f "$tmp"
# Repeated literals, tautologies and a unit that shortens them.
printf 'p cnf 6 9\n1 1 2 0\n-1 -1 -2 3 0\n1 -1 4 0\n2 -2 0\n-3 4 4 4 0\n-4 5 -5 6 0\n3 5 6 0\n-6 -5 1 0\n6 0\n' \
  >"$run/repeats-tautologies-unit.cnf"

# Command lines, the arguments split at NUL bytes: every option in its
# forms, values in and out of range, the answers, and refusals.
line() {  # NAME ARG...
  local name=$1
  shift
  printf '%s\0' "$@" | head -c -1 >"$options/$name"
}
line help --help
line help-short-bundled -vh
line version --version
line list --list-options
line all-long --time=1e3 --cutoff=0 --tries=1 --walk=prob --no-model --verbose \
  --competition file.cnf -5
line short-values -t 0.5 -nv file.cnf 7
line prefixes --cut 10 --tri=3 --wa cc --comp file.cnf
line ambiguous --t 1 file.cnf
line unknown -x file.cnf
line empty-count --cutoff= file.cnf
line zero-tries --tries=0 file.cnf
line needs-value file.cnf -t
line takes-no-value --no-model=1 file.cnf
line walk-settings --walk=prob:x file.cnf
line unknown-walk --walk=zz file.cnf
line double-dash -- -h file.cnf
line stdin-and-seed - -12
line control-bytes "--walk=$(printf 'a\001b\nc')" file.cnf
line long-value --time=1111111111111111111111111111111111111111111111111111111111111e5
