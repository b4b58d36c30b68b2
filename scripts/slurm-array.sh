# shellcheck shell=bash
# shellcheck disable=SC2034  # the slurm_ variables are set for the caller
# The submitting side of a portfolio run as one Slurm job array: sourced by
# solver-portfolio (--slurm).  slurm-array-task, beside this file, is the
# batch script of every task; its header says what a task does.
#
# Settings, shell variables read by slurm_start (the defaults in brackets):
#   slurm_mode      first: the tasks race for one answer; each: every task
#                   runs one file of slurm_files to its end [first]
#   slurm_tasks     the tasks of the array, at most the seeds in first mode;
#                   in each mode the lines of slurm_files [2]
#   slurm_cpus      --cpus-per-task, empty for Slurm's default []
#   slurm_sbatch    further sbatch options, split as the shell splits words
#                   (on blanks and newlines; no quotes, no expansion) and
#                   never run through a shell []
#   slurm_seeds     FIRST..LAST, shared out among the tasks [1..1000]
#   slurm_files     each mode: a file with one instance a line []
#   slurm_limit     seconds (decimals allowed) after which the run gives up,
#                   empty for none []
#   slurm_parent    the directory in which the run directory is made; it
#                   must be on a file system that the nodes share [.]
#   slurm_keep      1: keep the run directory at the end [0]
#   slurm_poll      seconds between two looks at the run directory and the
#                   queue [0.5]
#   slurm_stale     whole seconds without a heartbeat after which a task
#                   takes the submitting side for dead and ends [60]
#   slurm_grace     seconds that a task may be out of the queue before its
#                   ended file shows up (a shared file system shows a file
#                   made on another node late) [10]
#
# Functions; each returns non-zero with one line in slurm_error on failure:
#   slurm_start COMMAND...  slurm_prepare, then slurm_submit COMMAND...
#   slurm_prepare  checks the settings and makes the run directory
#       (slurm_rundir), in which the caller may then put what the tasks
#       read, standard input say.
#   slurm_submit COMMAND...  submits the array (slurm_job, its job id).
#       COMMAND's words {first}, {last}, {seeds}, {cpus}, {task} and {file}
#       are filled in by each task (see slurm-array-task); the other words,
#       paths say, should be absolute, since a task runs in the submitting
#       directory only when that is shared too.
#   slurm_wait  polls until the run is over and sets slurm_result:
#       answer or error  (first mode) a task answered or failed; its file is
#                 slurm_answer and slurm_read_header has been called on it
#       none      (first mode) every task ended without an answer
#       done      (each mode) every task ended: slurm_ended_file ID
#       time      slurm_limit passed
#       Tasks that died (gone from the queue without an ended file: killed,
#       out of memory, node lost) and commands killed by a signal are told
#       through slurm_note, and the others go on.  A task that Slurm holds
#       for a reason that waiting does not cure (a request beyond what the
#       partition's nodes or limits allow, which Slurm takes but never
#       starts, or a dependency on a job that failed) is a failure.
#   slurm_finish  cancels the array, waits until the queue holds none of
#       its tasks, and removes the run directory unless slurm_keep=1.  Call
#       it on every ending, from the traps of SIGINT, SIGTERM and SIGHUP
#       as well; it may run twice.
#   slurm_read_header FILE  sets slurm_task, slurm_status, slurm_kind,
#       slurm_seconds and slurm_node from an ended file's first line.
#   slurm_body FILE  prints an ended file without its header: the command's
#       output, unchanged.
#   slurm_note MESSAGE  prints "c MESSAGE"; define it anew to send notes
#       elsewhere.
#
# When the submitting side is killed outright (SIGKILL), no one cancels the
# array: every task ends by itself once slurm_limit has passed, or once the
# heartbeat that slurm_wait writes has not changed for slurm_stale seconds,
# and a task that starts later ends at once.  The run directory is left
# behind then.
#
# The queue is polled with squeue; `sbatch --wait` would back off for tens
# of seconds.

: "${slurm_mode:=first}" "${slurm_tasks:=2}" "${slurm_cpus:=}" "${slurm_sbatch:=}"
: "${slurm_seeds:=1..1000}" "${slurm_files:=}" "${slurm_limit:=}" "${slurm_parent:=.}"
: "${slurm_keep:=0}" "${slurm_poll:=0.5}" "${slurm_stale:=60}" "${slurm_grace:=10}"
slurm_task_script=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/slurm-array-task
slurm_rundir='' slurm_job='' slurm_error='' slurm_result='' slurm_answer=''
slurm_deadline=0 _slurm_sleeper=''

slurm_note() { printf 'c %s\n' "$1"; }

_slurm_now() { echo "${EPOCHREALTIME/./}"; }

# Seconds with decimals to microseconds.
_slurm_us() {
  local s=$1 int frac
  int=${s%%.*} frac=
  [[ $s == *.* ]] && frac=${s#*.}
  frac=${frac}000000
  echo $((10#${int:-0} * 1000000 + 10#${frac:0:6}))
}

_slurm_fail() {
  slurm_error=$1
  return 1
}

# Slurm's own words from a failed client's standard error, on one line:
# its error lines without their "sbatch: error: " prefix, else its first
# line without "sbatch: ".
_slurm_message() {
  local msg
  msg=$(sed -n 's/^[a-z]*: error: //p' "$1" | paste -sd ';' | sed 's/;/; /g')
  [ -n "$msg" ] || msg=$(grep -m 1 -v '^[[:space:]]*$' "$1" | sed 's/^[a-z]*: //')
  printf '%s' "${msg:-no message}"
}

_slurm_beat() {
  printf '%s\n' "$(_slurm_now)" >"$slurm_rundir/heartbeat.tmp" &&
    mv -f -- "$slurm_rundir/heartbeat.tmp" "$slurm_rundir/heartbeat"
}

slurm_start() { slurm_prepare && slurm_submit "$@"; }

_slurm_first='' _slurm_last=''
slurm_prepare() {
  local tool first last n parent
  for tool in sbatch squeue scancel; do
    command -v "$tool" >/dev/null 2>&1 ||
      _slurm_fail "$tool not found: Slurm's client commands are not installed or not on PATH" || return
  done
  [[ $slurm_seeds =~ ^(-?[0-9]+)\.\.(-?[0-9]+)$ ]] ||
    _slurm_fail "bad seed range: $slurm_seeds" || return
  # 10# reads leading zeros as decimal; the sign goes in front of it.
  first=${BASH_REMATCH[1]} last=${BASH_REMATCH[2]}
  first=$((${first%%[0-9]*}10#${first#-})) last=$((${last%%[0-9]*}10#${last#-}))
  [ "$first" -le "$last" ] || _slurm_fail "bad seed range: $slurm_seeds" || return
  [[ $slurm_tasks =~ ^[1-9][0-9]{0,5}$ ]] ||
    _slurm_fail "the tasks must be a positive integer: $slurm_tasks" || return
  if [ "$slurm_mode" = each ]; then
    [ -f "$slurm_files" ] || _slurm_fail "cannot read the file list $slurm_files" || return
    slurm_tasks=$(grep -c '' -- "$slurm_files")
    [ "$slurm_tasks" -gt 0 ] || _slurm_fail "the file list $slurm_files is empty" || return
  else
    n=$((last - first + 1))
    [ "$slurm_tasks" -le "$n" ] || slurm_tasks=$n
  fi
  _slurm_first=$first _slurm_last=$last
  parent=$(cd -- "$slurm_parent" 2>/dev/null && pwd) ||
    _slurm_fail "no directory $slurm_parent for the run directory" || return
  slurm_rundir=$(mktemp -d -- "$parent/solver-portfolio.slurm.XXXXXX" 2>/dev/null) ||
    _slurm_fail "cannot make a run directory in $parent" || return
  _slurm_beat || _slurm_fail "cannot write in the run directory $slurm_rundir" || return
  [ "$slurm_mode" != each ] || cp -- "$slurm_files" "$slurm_rundir/files" ||
    _slurm_fail "cannot copy $slurm_files" || return
  return 0
}

slurm_submit() {
  local extra=() cpus=()
  [ $# -gt 0 ] || _slurm_fail "slurm_submit: no command" || return
  [ -n "$slurm_rundir" ] || _slurm_fail "slurm_submit: no run directory (slurm_prepare)" || return
  [ -z "$slurm_cpus" ] || cpus=(--cpus-per-task="$slurm_cpus")
  # Blanks and newlines only, as the shell splits an unquoted word; read
  # expands nothing.
  [ -z "$slurm_sbatch" ] || read -r -d '' -a extra <<<"$slurm_sbatch"
  slurm_deadline=0
  [ -z "$slurm_limit" ] || slurm_deadline=$(($(_slurm_now) + $(_slurm_us "$slurm_limit")))
  # The job id goes to a file, so that a signal handled right after sbatch
  # returns still finds the job to cancel.
  if ! sbatch --parsable --job-name=solver-portfolio --array="0-$((slurm_tasks - 1))" \
      "${cpus[@]}" --no-requeue --output="$slurm_rundir/slurm-%a.out" "${extra[@]}" \
      "$slurm_task_script" "$slurm_mode" "$slurm_rundir" "$slurm_tasks" "$_slurm_first" "$_slurm_last" \
      "$slurm_deadline" "$slurm_stale" -- "$@" \
      >"$slurm_rundir/job" 2>"$slurm_rundir/sbatch.err"; then
    _slurm_fail "sbatch: $(_slurm_message "$slurm_rundir/sbatch.err")"
    rm -rf -- "$slurm_rundir"
    slurm_rundir=''
    return 1
  fi
  slurm_job=$(cut -d ';' -f 1 "$slurm_rundir/job")
  [[ $slurm_job =~ ^[0-9]+$ ]] || _slurm_fail "sbatch gave no job id: $(head -n 1 "$slurm_rundir/job")"
}

slurm_read_header() {
  local rest
  read -r slurm_task slurm_status slurm_kind slurm_seconds slurm_node rest <"$1"
}
slurm_body() { tail -n +2 -- "$1"; }
slurm_ended_file() { echo "$slurm_rundir/ended.$1"; }

# The tasks in the queue, pending, running or completing, one a line: its
# index and Slurm's reason for holding it (None once it runs); fails when
# the controller cannot be asked (the message is in _slurm_squeue_error).
# A job that has left the controller's memory is no error: it has no task
# left.
_slurm_squeue_error=''
_slurm_queue() {
  local out
  if out=$(squeue -h -r -j "$1" -o '%K %r' 2>&1); then
    printf '%s\n' "$out"
  else
    _slurm_squeue_error=$out
    [[ $out == *'Invalid job id'* ]]
  fi
}

_slurm_sleep() {
  sleep "$1" &
  _slurm_sleeper=$!
  wait "$_slurm_sleeper"
  _slurm_sleeper=''
}

# Reasons for which Slurm holds a task that it will never start: the
# request is beyond what the partition's nodes or limits allow (Slurm takes
# such a job when the cluster does not enforce the partition's limits at
# submission, as EnforcePartLimits=NO), or a dependency (--sbatch) on a job
# that has failed.
_slurm_never='PartitionConfig PartitionNodeLimit PartitionTimeLimit BadConstraints DependencyNeverSatisfied'

_slurm_why() {
  case $1 in
    DependencyNeverSatisfied) echo " (a job that it depends on has failed)" ;;
    *) echo " (the request is beyond what the partition's nodes or limits allow)" ;;
  esac
}

slurm_wait() {
  local id queue t left reason failed_since=0 missing=() ended=()
  slurm_result='' slurm_answer=''
  for ((id = 0; id < slurm_tasks; id++)); do missing[id]=0 ended[id]=0; done
  while :; do
    _slurm_beat
    if [ "$slurm_mode" = first ] && [ -e "$slurm_rundir/answer" ]; then
      slurm_answer=$slurm_rundir/answer
      slurm_read_header "$slurm_answer"
      slurm_result=$slurm_kind
      return 0
    fi
    t=$(_slurm_now)
    if [ "$slurm_deadline" != 0 ] && [ "$t" -ge "$slurm_deadline" ]; then
      slurm_result='time'
      return 0
    fi
    if queue=$(_slurm_queue "$slurm_job"); then
      failed_since=0 left=0
      for reason in $_slurm_never; do
        id=$(sed -n "s/^\([0-9]*\) $reason\$/\1/p" <<<"$queue" | head -n 1)
        [ -z "$id" ] ||
          _slurm_fail "task $id of job $slurm_job can never start: Slurm holds it for $reason$(_slurm_why "$reason")" ||
          return
      done
      for ((id = 0; id < slurm_tasks; id++)); do
        # (No `continue` here: the portfolio would lose a signal.)
        if [ "${ended[id]}" = 1 ]; then
          :
        elif [ -e "$slurm_rundir/ended.$id" ]; then
          _slurm_account "$id"
          ended[id]=1
        elif grep -q -- "^$id " <<<"$queue"; then
          missing[id]=0
        elif [ "${missing[id]}" = 0 ]; then
          missing[id]=$t
        elif [ $((t - missing[id])) -gt "$(_slurm_us "$slurm_grace")" ]; then
          slurm_note "task $id of job $slurm_job left the queue without its output: killed, out of memory, or its node lost"
          ended[id]=1
        fi
        [ "${ended[id]}" = 1 ] || left=$((left + 1))
      done
      # An answer may have come with the last ending: look once more.
      if [ "$left" = 0 ] && { [ "$slurm_mode" != first ] || [ ! -e "$slurm_rundir/answer" ]; }; then
        slurm_result=none
        [ "$slurm_mode" = first ] || slurm_result='done'
        return 0
      fi
    elif [ "$failed_since" = 0 ]; then
      failed_since=$t
    elif [ $((t - failed_since)) -gt "$(_slurm_us "$slurm_stale")" ]; then
      _slurm_fail "squeue: ${_slurm_squeue_error//$'\n'/; }"
      return 1
    fi
    [ "$left" = 0 ] || _slurm_sleep "$slurm_poll"
  done
}

# A task's ended file: a command that died by a signal is told.
_slurm_account() {
  slurm_read_header "$slurm_rundir/ended.$1"
  if [ "$slurm_kind" = none ] && [ "$slurm_status" -gt 128 ] 2>/dev/null; then
    slurm_note "task $1 of job $slurm_job on $slurm_node: the command was killed by signal $((slurm_status - 128))"
  fi
}

# Cancels the array and waits until the queue holds none of its tasks
# (they are gone once their processes have ended).
slurm_cancel() {
  local job=$slurm_job _
  [ -z "$_slurm_sleeper" ] || kill "$_slurm_sleeper" 2>/dev/null
  [ -n "$job" ] || [ -z "$slurm_rundir" ] || job=$(cut -d ';' -f 1 "$slurm_rundir/job" 2>/dev/null)
  [ -n "$job" ] || return 0
  scancel --quiet "$job" 2>/dev/null
  for _ in $(seq 600); do
    [ -n "$(_slurm_queue "$job" 2>/dev/null || echo busy)" ] || { slurm_job=''; return 0; }
    sleep 0.1
  done
  _slurm_fail "job $job is still in the queue a minute after scancel"
}

slurm_finish() {
  local rc=0
  slurm_cancel || rc=1
  if [ -n "$slurm_rundir" ] && [ "$slurm_keep" != 1 ]; then
    rm -rf -- "$slurm_rundir"
    slurm_rundir=''
  fi
  return "$rc"
}
