#!/usr/bin/env bash
# A submitting side for the tests, as the portfolio's --slurm mode uses the
# library: settings from the environment (slurm_tasks, slurm_seeds, ...),
# then one array of COMMAND.
#   submit.sh LIBRARY COMMAND...
# Prints "c job ID" and "c rundir DIR" once submitted, the notes, then
# "result R" and, for an answer or an error, "task ID STATUS KIND" and the
# task's output; in each mode "== task ID KIND STATUS" and the output of
# every task.  A failure is one "c error: ..." line and status 255.
# SIGINT, SIGTERM and SIGHUP cancel the array, print "s UNKNOWN" and end
# by the signal.
set -u
# shellcheck source=../../scripts/slurm-array.sh
. "$1"
shift

on_signal() {
  trap '' INT TERM HUP
  slurm_finish
  echo 's UNKNOWN'
  trap - "$1"
  kill -"$1" $$
}
for sig in INT TERM HUP; do
  # shellcheck disable=SC2064  # the signal's name is meant to be fixed now
  trap "on_signal $sig" "$sig"
done
error() { echo "c error: $slurm_error"; slurm_finish; exit 255; }

slurm_start "$@" || error
echo "c job $slurm_job"
echo "c rundir $slurm_rundir"
slurm_wait || error
echo "result $slurm_result"
case $slurm_result in
  answer|error)
    echo "task $slurm_task $slurm_status $slurm_kind"
    slurm_body "$slurm_answer" ;;
  done)
    for ((i = 0; i < slurm_tasks; i++)); do
      f=$(slurm_ended_file "$i")
      if [ -e "$f" ]; then
        slurm_read_header "$f"
        echo "== task $i $slurm_kind $slurm_status"
        slurm_body "$f"
      else
        echo "== task $i lost"
      fi
    done ;;
esac
slurm_finish || error
