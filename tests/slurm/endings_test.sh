#!/usr/bin/env bash
# How a job array ends on a private two-node cluster: tasks that die while
# the others go on, SIGTERM of the submitting side, its time limit, and
# SIGKILL of it, after which every task stops by itself.
# Usage: endings_test.sh SOLVER EXAMPLE SCRIPTS
SOLVER_BIN=$1 EXAMPLE=$2 SCRIPTS=$3
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"

# start_submit OUT COMMAND...: the submitting side in the background (pid
# in sub), once its job is in the queue (in job).
start_submit() {
  local out=$1
  shift
  "${submitter[@]}" "$@" >"$out" 2>&1 &
  sub=$!
  wait_until 30 grep -q '^c rundir ' "$out" || fail "no job submitted: $(cat "$out")"
  job=$(field "$out" "c job")
}
now() { date +%s%N; }
ms_since() { echo $((($(now) - $1) / 1000000)); }

# Two tasks die, one way each, while a third waits for them to be noted
# and then answers: task 0's command is killed by SIGKILL (as for memory),
# task 1 is cancelled alone (as when its node is lost).
cat >"$base/fake" <<FAKE
#!/usr/bin/env bash
if [ "\$1" = 102 ]; then
  until [ -e '$base/go' ]; do sleep 0.1; done
  exec '$SOLVER_BIN' '$base/uf50.cnf' 102
fi
exec '$SOLVER_BIN' '$base/forever.cnf' "\$1"
FAKE
chmod +x "$base/fake"
slurm_tasks=3 slurm_seeds=100..102 start_submit "$base/died" "$base/fake" '{first}'
wait_until 30 running "$job" 3 || fail "died: the tasks did not start"
# Both commands must run before either dies: the tasks start their commands
# in no fixed order, and a kill before task 0's command runs kills nothing.
wait_until 10 pgrep -f "$base/forever.cnf 100" || fail "died: task 0 did not start its command"
wait_until 10 pgrep -f "$base/forever.cnf 101" || fail "died: task 1 did not start its command"
pkill -KILL -f "$base/forever.cnf 100" || fail "died: no command of task 0"
# SIGKILL to task 1's batch script and then to its command, as a lost node
# leaves them: the script goes first, so that it cannot write down the
# command's death.  (scancel is no help here: Slurm may turn a SIGKILL for
# a job into its usual ending, SIGTERM first, which the script outlives and
# notes.)
cmd1=$(pgrep -f "$base/forever.cnf 101")
script1=$(ps -o ppid= -p "$cmd1" | tr -d ' ')
tr '\0' ' ' <"/proc/$script1/cmdline" >"$base/script1"
grep -q "slurm_script first $base/runs/" "$base/script1" || fail "died: not a batch script above task 1's command: $(cat "$base/script1")"
kill -KILL "$script1" && kill -KILL "$cmd1" || fail "died: task 1 could not be killed"
wait_until 20 grep -q 'task 1 .*left the queue without its output' "$base/died" &&
  wait_until 10 grep -q 'task 0 .*killed by signal 9' "$base/died" ||
  fail "died: not noted: $(cat "$base/died")"
touch "$base/go"
wait "$sub"
[ "$(field "$base/died" result)" = answer ] && [ "$(field "$base/died" task)" = "2 0 answer" ] ||
  fail "died: the third task did not answer: $(head -n 6 "$base/died")"
check_gone "died" "$job"

# SIGTERM of the submitting side: s UNKNOWN, and the array is cancelled
# within seconds.
slurm_tasks=2 slurm_seeds=1..2 start_submit "$base/term" "$SOLVER_BIN" "$base/forever.cnf" '{first}'
wait_until 30 running "$job" 2 || fail "TERM: the tasks did not start"
t0=$(now)
kill -TERM "$sub"
wait "$sub"
rc=$? ms=$(ms_since "$t0")
[ "$rc" = 143 ] && [ "$(tail -n 1 "$base/term")" = 's UNKNOWN' ] ||
  fail "TERM: status $rc: $(tail -n 2 "$base/term")"
[ "$ms" -lt 10000 ] || fail "TERM: $ms ms to cancel the array"
check_gone "TERM" "$job"

# The time limit: more tasks asked for than seeds, so two run; both are
# stopped when the limit passes, and not before, though the heartbeat's
# timeout is shorter than the limit.  (Not much shorter: the heartbeat is
# renewed between two calls of squeue, which take a while on a busy
# machine.)
t0=$(now)
slurm_tasks=4 slurm_seeds=1..2 slurm_limit=3 slurm_stale=2 slurm_keep=1 \
  submit "$base/time" "$SOLVER_BIN" "$base/forever.cnf" '{first}'
ms=$(ms_since "$t0") job=$(field "$base/time" "c job") rundir=$(field "$base/time" "c rundir")
[ "$(field "$base/time" result)" = time ] || fail "time: $(cat "$base/time")"
[ "$ms" -ge 3000 ] && [ "$ms" -lt 10000 ] || fail "time: ended after $ms ms"
[ "$(ls "$rundir"/slurm-*.out | wc -l)" = 2 ] || fail "time: not two tasks: $(ls "$rundir")"
! grep -l submitter-gone "$rundir"/ended.* 2>/dev/null || fail "time: a task took the submitter for dead"
rm -rf "$rundir"
check_gone "time" "$job"

# SIGKILL of the submitting side: no one cancels the array, and each task
# ends by itself once the heartbeat stops.
slurm_tasks=2 slurm_seeds=1..2 slurm_stale=2 start_submit "$base/kill" "$SOLVER_BIN" "$base/forever.cnf" '{first}'
wait_until 30 running "$job" 2 || fail "KILL: the tasks did not start"
kill -KILL "$sub"
wait "$sub" 2>/dev/null
wait_until 20 sh -c "[ -z \"\$(squeue -h -j $job -o %i)\" ]" || fail "KILL: the tasks did not stop"
for f in "$(field "$base/kill" "c rundir")"/ended.*; do
  [ "$(head -n 1 "$f" | cut -d ' ' -f 2-3)" = "submitter-gone stopped" ] || fail "KILL: $(head -n 1 "$f")"
done
rm -rf "$(field "$base/kill" "c rundir")"
check_gone "KILL" "$job"

finish
