#!/usr/bin/env bash
# solver-portfolio --each on this machine: a list of bundled and generated
# files, one solver --jobs run each, one checked line per file; and a list
# that cannot be read.
# Usage: each_test.sh PORTFOLIO SOLVER EXAMPLE DATA CHECK_MODEL
PORTFOLIO=$1 SOLVER_BIN=$2 EXAMPLE=$3 DATA=$4 CHECK_MODEL=$5
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
# shellcheck source=each.sh
. "$(dirname "$0")/each.sh"
export SOLVER=$SOLVER_BIN

each_dir=$w/files
mkdir "$each_dir"
cp "$EXAMPLE" "$each_dir/uf50.cnf"
each_fixture "$each_dir" "$DATA"
out=$(cd "$w" && timeout 60 "$PORTFOLIO" -j 2 -t 1 --each "$each_dir/list" \
  --keep-rundir --rundir "$base" 2>"$base/err"); rc=$?
check_each "each" "$rc" "$out" "$base/err"
check_left "each"

# Under a locale whose decimal separator is a comma the seconds are still
# the run's own.  (With cc, which never ends on a file without a model.)
mkdir "$base/locale"
if comma_locale "$base/locale"; then
  echo "$each_dir/nomodel.cnf" >"$base/nomodel.list"
  out=$(LOCPATH=$base/locale LC_ALL=de_DE.UTF-8 timeout 60 "$PORTFOLIO" -j 2 -t 1.5 \
    --walks=cc --each "$base/nomodel.list"); rc=$?
  check_locale_each "each, comma locale" "$rc" "$out"
  check_left "each, comma locale"
else
  fail "no de_DE.UTF-8 could be made (Debian's locales)"
fi

# A folder as the list: its CNF files, plain or compressed, in the order of
# their names, named as the folder was given; other files and subfolders
# are not taken.
mkdir -p "$base/folder/sub"
cp "$EXAMPLE" "$base/folder/b.cnf"
gzip -c "$EXAMPLE" >"$base/folder/a.cnf.gz"
cp "$EXAMPLE" "$base/folder/sub/c.cnf"
echo notes >"$base/folder/notes.txt"
out=$(cd "$base" && timeout 60 "$PORTFOLIO" -j 2 --walks=cc --each folder 2>&1); rc=$?
[ "$rc" = 0 ] && [ "$(cut -f 1,2 <<<"$out")" = "folder/a.cnf.gz	SATISFIABLE
folder/b.cnf	SATISFIABLE" ] || fail "folder: status $rc: $out"
check_left "folder"

# A file that is missing is named as the list names it, not by the
# absolute path the solver was given.
echo gone.cnf >"$base/gone.list"
out=$(cd "$base" && timeout 60 "$PORTFOLIO" -j 2 --each gone.list 2>&1); rc=$?
[ "$rc" = 0 ] && grep -q '^c gone.cnf: .*gone.cnf' <<<"$out" && ! grep -q "$base/gone.cnf" <<<"$out" ||
  fail "missing file: status $rc: $out"
check_left "missing file"

# The list's own faults: LABEL | text | list.
printf '%s\n' "$each_dir/uf50.cnf" '' >"$base/blank"
: >"$base/empty"
mkdir "$base/nocnf"
echo notes >"$base/nocnf/notes.txt"
while IFS='|' read -r label text list; do
  out=$(timeout 20 "$PORTFOLIO" --each "$list" 2>/dev/null); rc=$?
  expect_error "$label" "$rc" "$out" "$text"
  check_left "$label"
done <<CASES
no list|cannot read the file list $base/none|$base/none
empty list|the file list $base/empty is empty|$base/empty
an empty line|the file list $base/blank has an empty line|$base/blank
a folder without CNF files|the folder $base/nocnf holds no CNF file|$base/nocnf
CASES

finish
