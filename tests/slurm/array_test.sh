#!/usr/bin/env bash
# The job-array mechanics on a private two-node cluster: the first answer
# wins and nothing of the array is left, tasks that all end without one,
# the seed ranges and words given to each task, sbatch options that no
# shell reads, one task per file, and sbatch's failures.
# Usage: array_test.sh SOLVER EXAMPLE SCRIPTS CHECK_MODEL
SOLVER_BIN=$1 EXAMPLE=$2 SCRIPTS=$3 CHECK_MODEL=$4
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"

# The first answer wins: seed 12 answers after a pause, the others would
# run for ever.
cat >"$base/fake" <<FAKE
#!/usr/bin/env bash
if [ "\$1" = 12 ]; then sleep 0.5; exec '$SOLVER_BIN' '$base/uf50.cnf' 12; fi
exec '$SOLVER_BIN' '$base/forever.cnf' "\$1"
FAKE
chmod +x "$base/fake"
slurm_tasks=3 slurm_seeds=11..13 submit "$base/win" "$base/fake" '{first}'
job=$(field "$base/win" "c job")
[ "$(field "$base/win" result)" = answer ] && [ "$(field "$base/win" task)" = "1 0 answer" ] ||
  fail "first answer: $(head -n 5 "$base/win")"
want=$("$SOLVER_BIN" "$base/uf50.cnf" 12)
[ "$(sed '1,/^task /d' "$base/win")" = "$want" ] || fail "first answer: not seed 12's single run"
sed '1,/^task /d' "$base/win" | "$CHECK_MODEL" "$base/uf50.cnf" || fail "first answer: the model"
check_gone "first answer" "$job"

# Every task ends without an answer; each was given its own seeds, and the
# sbatch options reached Slurm as words that no shell read.
cat >"$base/words" <<'FAKE'
#!/usr/bin/env bash
echo "c args $*"
echo "c name $SLURM_JOB_NAME"
echo "s UNKNOWN"
FAKE
chmod +x "$base/words"
# shellcheck disable=SC2016  # the text a shell would expand
name='a*$HOME;b' comment='$(touch${IFS}'$base'/pwned)'
slurm_tasks=3 slurm_seeds=7..11 slurm_cpus=2 slurm_keep=1 \
  slurm_sbatch=" --job-name=$name"$'\t'"--comment=$comment"$'\n' \
  submit "$base/none" "$base/words" x '{first}' '{last}' '{seeds}' '{cpus}' '{task}' 'y{task}'
job=$(field "$base/none" "c job") rundir=$(field "$base/none" "c rundir")
[ "$(field "$base/none" result)" = none ] || fail "no answer: $(head -n 5 "$base/none")"
for want in '0 7 7 7..7 2 0' '1 8 9 8..9 2 1' '2 10 11 10..11 2 2'; do
  id=${want%% *}
  out=$(tail -n +2 "$rundir/ended.$id" 2>&1)
  [ "$out" = "c args x ${want#* } y{task}"$'\n'"c name $name"$'\n'"s UNKNOWN" ] ||
    fail "task $id: $out"
done
[ ! -e "$base/pwned" ] || fail "the sbatch options went through a shell"
rm -rf "$rundir"
check_gone "no answer" "$job"

# One task per file, none cancelling another: an answer, no answer and an
# error, each the single run of its file.
printf '%s\n' "$base/uf50.cnf" "$base/forever.cnf" "$base/headerless.cnf" >"$base/list"
opts=(--cutoff=100000 --tries=1)
slurm_mode=each slurm_files=$base/list slurm_seeds=5..5 \
  submit "$base/each" "$SOLVER_BIN" "${opts[@]}" '{file}' '{first}'
job=$(field "$base/each" "c job")
{
  echo "result done"
  while read -r id file kind rc; do
    echo "== task $id $kind $rc"
    "$SOLVER_BIN" "${opts[@]}" "$base/$file" 5
  done <<<$'0 uf50.cnf answer 0\n1 forever.cnf none 0\n2 headerless.cnf error 255'

} >"$base/each.want"
sed '/^c job /d; /^c rundir /d' "$base/each" | diff "$base/each.want" - >"$base/each.diff" ||
  fail "each: $(head -n 20 "$base/each.diff")"
check_gone "each" "$job"

# sbatch's failures: Slurm's message on one line, status 255, no run
# directory left.
mkdir "$base/bin"
for tool in /usr/bin/* /bin/*; do
  case ${tool##*/} in sbatch|squeue|scancel) ;; *) ln -sf "$tool" "$base/bin/" ;; esac
done
while IFS='|' read -r label text settings; do
  # shellcheck disable=SC2086  # the settings are words
  env $settings "${submitter[@]}" "$base/words" >"$base/err" 2>&1
  rc=$? out=$(cat "$base/err")
  [ "$rc" = 255 ] && [ "$out" = "c error: $text" ] ||
    fail "$label: status $rc: $out"
  [ -z "$(ls -A "$base/runs")" ] || fail "$label: run directory left"
done <<CASES
bad partition|sbatch: invalid partition specified: nope; Batch job submission failed: Invalid partition name specified|slurm_sbatch=--partition=nope
bad option|sbatch: unrecognized option '--bogus'|slurm_sbatch=--bogus
no Slurm|sbatch not found: Slurm's client commands are not installed or not on PATH|PATH=$base/bin
CASES

finish
