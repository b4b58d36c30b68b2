# shellcheck shell=bash
# The --each check, shared by the portfolio's test on this machine and the
# one on the Slurm test cluster: sourced after a common.sh (fail), with
# SOLVER_BIN and CHECK_MODEL set.
#
# each_fixture DIR DATA: the files of the list in DIR, and the list DIR/list
# (a relative line among them, read from the current directory); DATA is
# the folder of bundled instances (tests/data/real).  Sets each_want, one
# "NAME STATUS" line per file in the list's order.
each_fixture() {
  local d=$1 data=$2
  cp "$data/qg3-08.cnf" "$data/par8-2.cnf" "$d/"
  # A planted 3-SAT formula: every clause agrees with one hidden assignment.
  awk 'BEGIN {
    n = 300; m = 1200; srand(11)
    for (i = 1; i <= n; i++) a[i] = rand() < 0.5
    print "p cnf", n, m
    while (m > 0) {
      s = ""; ok = 0
      for (k = 0; k < 3; k++) {
        v = 1 + int(rand() * n); neg = rand() < 0.5
        if (a[v] != neg) ok = 1
        s = s (neg ? -v : v) " "
      }
      if (ok) { print s "0"; m-- }
    }
  }' >"$d/planted.cnf"
  printf 'p cnf 1 2\n1 0\n-1 0\n' >"$d/refuted.cnf"
  printf 'p cnf 3 8\n1 2 3 0\n-1 2 3 0\n1 -2 3 0\n1 2 -3 0\n-1 -2 3 0\n-1 2 -3 0\n1 -2 -3 0\n-1 -2 -3 0\n' \
    >"$d/nomodel.cnf"
  printf 'c no header\n1 2 0\n' >"$d/noheader.cnf"
  each_want='uf50.cnf SATISFIABLE
qg3-08.cnf SATISFIABLE
planted.cnf SATISFIABLE
refuted.cnf UNSATISFIABLE
nomodel.cnf UNKNOWN
noheader.cnf ERROR
missing.cnf ERROR
par8-2.cnf SATISFIABLE'
  while read -r f _; do
    if [ "$f" = par8-2.cnf ]; then echo "$(basename "$d")/$f"; else echo "$d/$f"; fi
  done <<<"$each_want" >"$d/list"
}

# check_each LABEL STATUS OUT ERR: the portfolio ran the list with -t 1 and
# --keep-rundir, ended with STATUS, printed OUT and named its run directory
# on ERR.  One tab-separated line per file, in order, each as the file
# wants: a model (checked by check_model against the file) with the seed
# and walk that the run printed, s UNSATISFIABLE, UNKNOWN after the file's
# own limit (or UNSATISFIABLE from the complete engine, which the solver's
# default list holds, alone or in auto's turns), an ERROR told on a comment
# line first.  Removes
# the directory.
check_each() {
  local label=$1 rc=$2 out=$3 rundir lines k f status seed walk secs flips body name
  rundir=$(sed -n 's/^solver-portfolio: the run directory is kept: //p' "$4")
  [ "$rc" -eq 0 ] || fail "$label: status $rc: $(head -n 3 <<<"$out")"
  [ -d "$rundir" ] || { fail "$label: no run directory named: $(cat "$4")"; return; }
  lines=$(grep -v '^c ' <<<"$out")
  [ "$(wc -l <<<"$lines")" -eq "$(wc -l <<<"$each_want")" ] ||
    fail "$label: not one line per file: $out"
  k=0
  while IFS=$'\t' read -r f status seed walk secs flips; do
    read -r name want <<<"$(sed -n "$((k + 1))p" <<<"$each_want")"
    [ "$f" = "$(sed -n "$((k + 1))p" "$each_dir/list")" ] || fail "$label: line $k names $f"
    # The engine, alone or in auto's turns, proves that there is none.
    [[ $want/$status != UNKNOWN/UNSATISFIABLE || ($walk != cdcl && $walk != auto) ]] ||
      want=UNSATISFIABLE
    [ "$status" = "$want" ] || fail "$label: $name: $status, want $want"
    [[ $secs =~ ^[0-9]+\.[0-9]{3}$ ]] || fail "$label: $name: seconds $secs"
    body=$(tail -n +2 "$rundir/ended.$k" 2>/dev/null)
    case $status in
      SATISFIABLE)
        [[ $flips =~ ^[0-9]+$ ]] || fail "$label: $name: flips $flips"
        # The run's line names the walk, unless its walks are cc alone.
        grep -qx "c portfolio: seed $seed walk $walk" <<<"$body" ||
          { [ "$walk" = cc ] && grep -qx "c portfolio: seed $seed" <<<"$body"; } ||
          fail "$label: $name: seed $seed, walk $walk are not the run's"
        "$CHECK_MODEL" "$each_dir/$name" <<<"$body" >/dev/null || fail "$label: $name: the model" ;;
      UNSATISFIABLE) [[ $seed =~ ^[0-9]+$ ]] || fail "$label: $name: seed $seed" ;;
      UNKNOWN)
        [ "$seed$walk" = -- ] || fail "$label: $name: seed $seed, walk $walk"
        (( ${secs%.*} >= 1 )) || fail "$label: $name: ended after $secs s, before its limit" ;;
      ERROR) grep -q "^c $f: " <<<"$out" || fail "$label: $name: no comment line tells the error" ;;
    esac
    k=$((k + 1))
  done <<<"$lines"
  rm -rf -- "$rundir"
}

# comma_locale DIR: de_DE.UTF-8, whose decimal separator is a comma, made
# in DIR for LOCPATH from the sources of Debian's locales; fails when it
# cannot be made or is not in effect then.
comma_locale() {
  localedef -i de_DE -f UTF-8 "$1/de_DE.UTF-8" >/dev/null 2>&1 &&
    [ "$(LOCPATH=$1 LC_ALL=de_DE.UTF-8 bash -c 'printf "%.1f" 1' 2>/dev/null)" = "1,0" ]
}

# check_locale_each LABEL STATUS OUT: the portfolio ran a list of one file
# without a model with -t 1.5 under the comma locale: its line says UNKNOWN
# after the file's own 1.5 s and not much more, as a span of a clock, which
# no locale changes.
check_locale_each() {
  local f status seed walk secs flips
  [ "$2" -eq 0 ] || fail "$1: status $2: $(head -n 3 <<<"$3")"
  IFS=$'\t' read -r f status seed walk secs flips <<<"$3"
  [ "$status" = UNKNOWN ] && [ "$(wc -l <<<"$3")" -eq 1 ] || fail "$1: $3"
  [[ $secs =~ ^[0-9]+\.[0-9]{3}$ ]] && (( 10#${secs/./} >= 1500 && 10#${secs/./} < 4000 )) ||
    fail "$1: ended after $secs s, want 1.5 s"
}
