# The submitting side of a portfolio run as one Slurm job array: used by
# solver-portfolio (--slurm).  slurm-array-task, beside this file, is the
# batch script of every task; its header says what a task does.
#
# Settings, the arguments of Array (the defaults in brackets):
#   mode      first: the tasks race for one answer; each: every task runs
#             one file of `files` to its end [first]
#   tasks     the tasks of the array, at most the seeds in first mode; in
#             each mode the lines of `files` [2]
#   cpus      --cpus-per-task, None for Slurm's default [None]
#   sbatch    further sbatch options, split at blanks and newlines as the
#             shell splits words (no quotes, no expansion) and never run
#             through a shell ['']
#   seeds     FIRST..LAST, shared out among the tasks [1..1000]
#   files     each mode: a file with one instance a line [None]
#   limit     seconds after which the run gives up, None for none [None]
#   parent    the directory in which the run directory is made; it must be
#             on a file system that the nodes share [.]
#   keep      keep the run directory at the end [False]
#   poll      seconds between two looks at the run directory and the
#             queue [0.5]
#   stale     seconds without a heartbeat after which a task takes the
#             submitting side for dead and ends [60]
#   grace     seconds that a task may be out of the queue before its ended
#             file shows up (a shared file system shows a file made on
#             another node late) [10]
#   note      called with each note, a line without its "c " [prints "c NOTE"]
#   runner    runner(argv, stdout, stderr, shield) runs a client command to
#             its end and returns (status, output, error output); stdout
#             and stderr are open files, or None to capture them; shield:
#             the command must not be cut short (sbatch, whose job would
#             then be lost) [subprocess]
#   sleeper   sleeper(seconds) waits [time.sleep]
#
# Methods; each raises SlurmError with one line on failure:
#   start(command)  prepare(), then submit(command)
#   prepare()  checks the settings and makes the run directory (rundir),
#       in which the caller may then put what the tasks read, standard
#       input say.
#   submit(command)  submits the array (job, its job id).  The words
#       {first}, {last}, {seeds}, {cpus}, {task} and {file} of the command
#       are filled in by each task (see slurm-array-task); the other words,
#       paths say, should be absolute, since a task runs in the submitting
#       directory only when that is shared too.
#   wait()  polls until the run is over and sets result:
#       answer or error  (first mode) a task answered or failed; its file
#                 is `answer` and read_header has been called on it
#       none      (first mode) every task ended without an answer
#       done      (each mode) every task ended: ended_file(ID)
#       time      limit passed
#       Tasks that died (gone from the queue without an ended file:
#       killed, out of memory, node lost) and commands killed by a signal
#       are told through note, and the others go on.  A task that Slurm
#       holds for a reason that waiting does not cure (a request beyond what
#       the partition's nodes or limits allow, which Slurm takes but never
#       starts, or a dependency on a job that failed) is a failure.
#   finish()  cancels the array, waits until the queue holds none of its
#       tasks, and removes the run directory unless keep.  Call it on every
#       ending, after SIGINT, SIGTERM and SIGHUP as well; it may run twice.
#   read_header(path)  sets task, status, kind, seconds and node from an
#       ended file's first line.
#   body(path)  an ended file without its header: the command's output,
#       unchanged (bytes).
#
# When the submitting side is killed outright (SIGKILL), no one cancels the
# array: every task ends by itself once limit has passed, or once the
# heartbeat that wait() writes has not changed for `stale` seconds, and a
# task that starts later ends at once.  The run directory is left behind
# then.
#
# Times: every span measured here comes from time.monotonic().  What goes
# to the tasks, which run on other nodes with clocks of their own, is the
# wall-clock time (time.time()): the heartbeat's time of writing and the
# deadline, each as decimal seconds since the epoch, so that a task that
# starts late can tell how old they are.
#
# The queue is polled with squeue; `sbatch --wait` would back off for tens
# of seconds.
import os
import re
import shutil
import subprocess
import time

TASK_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slurm-array-task")

# Reasons for which Slurm holds a task that it will never start: the
# request is beyond what the partition's nodes or limits allow (Slurm takes
# such a job when the cluster does not enforce the partition's limits at
# submission, as EnforcePartLimits=NO), or a dependency (sbatch) on a job
# that has failed.
NEVER = ("PartitionConfig", "PartitionNodeLimit", "PartitionTimeLimit",
         "BadConstraints", "DependencyNeverSatisfied")


class SlurmError(Exception):
    pass


def _default_runner(argv, stdout=None, stderr=None, shield=False):
    proc = subprocess.run(argv, stdin=subprocess.DEVNULL,
                          stdout=stdout if stdout is not None else subprocess.PIPE,
                          stderr=stderr if stderr is not None else subprocess.PIPE)
    return proc.returncode, proc.stdout or b"", proc.stderr or b""


def _message(err):
    """Slurm's own words from a failed client's standard error, on one
    line: its error lines without their "sbatch: error: " prefix, else its
    first line without "sbatch: "."""
    lines = err.decode("utf-8", "replace").split("\n")
    errors = [re.sub(r"^[a-z]*: error: ", "", l, count=1) for l in lines
              if re.match(r"[a-z]*: error: ", l)]
    if errors:
        return "; ".join(errors)
    for l in lines:
        if l.strip():
            return re.sub(r"^[a-z]*: ", "", l, count=1)
    return "no message"


def make_dir(parent, prefix):
    """A new directory PARENT/PREFIXxxxxxx, private to this user."""
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    for _ in range(100):
        suffix = "".join(letters[b % len(letters)] for b in os.urandom(6))
        path = os.path.join(parent, prefix + suffix)
        try:
            os.mkdir(path, 0o700)
            return path
        except FileExistsError:
            pass
    raise OSError("no free name in " + parent)


def logical_dir(path):
    """PATH as an absolute directory, the way `cd PATH && pwd` names it."""
    if not os.path.isdir(path):
        raise OSError(path)
    base = os.environ.get("PWD", "")
    try:
        if not (base.startswith("/") and os.path.samefile(base, ".")):
            base = os.getcwd()
    except OSError:
        base = os.getcwd()
    return os.path.normpath(os.path.join(base, path)).replace("//", "/")


class Array:
    def __init__(self, mode="first", tasks=2, cpus=None, sbatch="", seeds="1..1000",
                 files=None, limit=None, parent=".", keep=False, poll=0.5, stale=60,
                 grace=10, note=None, runner=None, sleeper=None):
        self.mode = mode
        self.tasks = tasks
        self.cpus = cpus
        self.sbatch = sbatch
        self.seeds = seeds
        self.files = files
        self.limit = limit
        self.parent = parent
        self.keep = keep
        self.poll = float(poll)
        self.stale = float(stale)
        self.grace = float(grace)
        self.note = note or (lambda text: print("c " + text, flush=True))
        self.runner = runner or _default_runner
        self.sleeper = sleeper or time.sleep
        self.rundir = None
        self.job = None
        self.result = None
        self.answer = None
        self.task = self.status = self.kind = self.seconds = self.node = None
        self._first = self._last = None
        self._deadline = None
        self._squeue_error = ""

    def start(self, command):
        self.prepare()
        self.submit(command)

    def _beat(self):
        # The wall-clock time, which a task that starts late reads for the
        # heartbeat's age; after that the tasks only look for a change.
        tmp = os.path.join(self.rundir, "heartbeat.tmp")
        with open(tmp, "w") as f:
            f.write("%.6f\n" % time.time())
        os.replace(tmp, os.path.join(self.rundir, "heartbeat"))

    def prepare(self):
        for tool in ("sbatch", "squeue", "scancel"):
            if shutil.which(tool) is None:
                raise SlurmError(tool + " not found: Slurm's client commands are "
                                 "not installed or not on PATH")
        m = re.fullmatch(r"(-?[0-9]+)\.\.(-?[0-9]+)", str(self.seeds))
        if not m or int(m.group(1)) > int(m.group(2)):
            raise SlurmError("bad seed range: %s" % self.seeds)
        first, last = int(m.group(1)), int(m.group(2))
        if not re.fullmatch(r"[1-9][0-9]{0,5}", str(self.tasks)):
            raise SlurmError("the tasks must be a positive integer: %s" % self.tasks)
        self.tasks = int(self.tasks)
        if self.mode == "each":
            if not self.files or not os.path.isfile(self.files):
                raise SlurmError("cannot read the file list %s" % self.files)
            with open(self.files, "rb") as f:
                data = f.read()
            self.tasks = data.count(b"\n") + (1 if data and not data.endswith(b"\n") else 0)
            if self.tasks == 0:
                raise SlurmError("the file list %s is empty" % self.files)
        else:
            self.tasks = min(self.tasks, last - first + 1)
        self._first, self._last = first, last
        try:
            parent = logical_dir(self.parent)
        except OSError:
            raise SlurmError("no directory %s for the run directory" % self.parent)
        try:
            self.rundir = make_dir(parent, "solver-portfolio.slurm.")
        except OSError:
            raise SlurmError("cannot make a run directory in %s" % parent)
        try:
            self._beat()
        except OSError:
            raise SlurmError("cannot write in the run directory %s" % self.rundir)
        if self.mode == "each":
            try:
                shutil.copyfile(self.files, os.path.join(self.rundir, "files"))
            except OSError:
                raise SlurmError("cannot copy %s" % self.files)

    def submit(self, command):
        if not command:
            raise SlurmError("submit: no command")
        if not self.rundir:
            raise SlurmError("submit: no run directory (prepare)")
        cpus = ["--cpus-per-task=%s" % self.cpus] if self.cpus else []
        # Blanks and newlines only, as the shell splits an unquoted word;
        # nothing is expanded.
        extra = [w for w in re.split(r"[ \t\n]+", self.sbatch or "") if w]
        deadline = 0
        if self.limit is not None:
            self._deadline = time.monotonic() + float(self.limit)
            deadline = "%.6f" % (time.time() + float(self.limit))
        argv = (["sbatch", "--parsable", "--job-name=solver-portfolio",
                 "--array=0-%d" % (self.tasks - 1)] + cpus +
                ["--no-requeue", "--output=%s/slurm-%%a.out" % self.rundir] + extra +
                [TASK_SCRIPT, self.mode, self.rundir, str(self.tasks), str(self._first),
                 str(self._last), str(deadline), "%g" % self.stale, "--"] + list(command))
        # The job id goes to a file, so that whoever cancels after a signal
        # (or the portfolio's guard) finds the job even before sbatch has
        # returned.
        job_path = os.path.join(self.rundir, "job")
        with open(job_path, "wb") as out, open(os.path.join(self.rundir, "sbatch.err"), "w+b") as err:
            rc, _, _ = self.runner(argv, out, err, True)
            err.seek(0)
            message = err.read()
        if rc != 0:
            shutil.rmtree(self.rundir, ignore_errors=True)
            self.rundir = None
            raise SlurmError("sbatch: " + _message(message))
        with open(job_path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        self.job = text.split("\n")[0].split(";")[0]
        if not re.fullmatch(r"[0-9]+", self.job):
            raise SlurmError("sbatch gave no job id: " + text.split("\n")[0])

    def read_header(self, path):
        with open(path, "rb") as f:
            words = f.readline().decode("utf-8", "replace").split()
        words += [""] * (5 - len(words))
        self.task, self.status, self.kind, self.seconds, self.node = words[:5]

    def body(self, path):
        with open(path, "rb") as f:
            f.readline()
            return f.read()

    def ended_file(self, task):
        return os.path.join(self.rundir, "ended.%d" % task)

    def _queue(self, job):
        """The tasks in the queue, pending, running or completing: {index:
        Slurm's reason for holding it} (None once it runs); None when the
        controller cannot be asked.  A job that has left the controller's
        memory is no error: it has no task left."""
        rc, out, err = self.runner(["squeue", "-h", "-r", "-j", str(job), "-o", "%K %r"],
                                   None, subprocess.STDOUT, False)
        text = out.decode("utf-8", "replace")
        if rc != 0:
            self._squeue_error = text.strip()
            return {} if "Invalid job id" in text else None
        queue = {}
        for line in text.split("\n"):
            words = line.split()
            if words and words[0].isdigit():
                queue.setdefault(int(words[0]), words[1] if len(words) > 1 else "")
        return queue

    def _why(self, reason):
        if reason == "DependencyNeverSatisfied":
            return " (a job that it depends on has failed)"
        return " (the request is beyond what the partition's nodes or limits allow)"

    def wait(self):
        self.result = self.answer = None
        missing = [None] * self.tasks   # since when each task is out of the queue
        ended = [False] * self.tasks
        failed_since = None
        answer = os.path.join(self.rundir, "answer")
        left = 1
        while True:
            try:
                self._beat()
            except OSError:
                pass
            if self.mode == "first" and os.path.exists(answer):
                self.answer = answer
                self.read_header(answer)
                self.result = self.kind
                return
            t = time.monotonic()
            if self._deadline is not None and t >= self._deadline:
                self.result = "time"
                return
            queue = self._queue(self.job)
            if queue is not None:
                failed_since = None
                left = 0
                for reason in NEVER:
                    held = sorted(i for i, r in queue.items() if r == reason)
                    if held:
                        raise SlurmError("task %d of job %s can never start: Slurm holds it "
                                         "for %s%s" % (held[0], self.job, reason, self._why(reason)))
                for i in range(self.tasks):
                    if ended[i]:
                        pass
                    elif os.path.exists(self.ended_file(i)):
                        self._account(i)
                        ended[i] = True
                    elif i in queue:
                        missing[i] = None
                    elif missing[i] is None:
                        missing[i] = t
                    elif t - missing[i] > self.grace:
                        self.note("task %d of job %s left the queue without its output: "
                                  "killed, out of memory, or its node lost" % (i, self.job))
                        ended[i] = True
                    if not ended[i]:
                        left += 1
                # An answer may have come with the last ending: look once more.
                if left == 0 and (self.mode != "first" or not os.path.exists(answer)):
                    self.result = "none" if self.mode == "first" else "done"
                    # Tasks that stopped at the deadline, which is theirs
                    # too, may have ended while the queue was read.
                    if self._deadline is not None and time.monotonic() >= self._deadline:
                        self.result = "time"
                    return
            elif failed_since is None:
                failed_since = t
            elif t - failed_since > self.stale:
                raise SlurmError("squeue: " + "; ".join(self._squeue_error.split("\n")))
            if left != 0:
                self.sleeper(self.poll)

    def _account(self, i):
        """A task's ended file: a command that died by a signal is told."""
        self.read_header(self.ended_file(i))
        if self.kind == "none" and self.status.isdigit() and int(self.status) > 128:
            self.note("task %d of job %s on %s: the command was killed by signal %d"
                      % (i, self.job, self.node, int(self.status) - 128))

    def cancel(self):
        """Cancels the array and waits until the queue holds none of its
        tasks (they are gone once their processes have ended)."""
        job = self.job
        if not job and self.rundir:
            try:
                with open(os.path.join(self.rundir, "job"), "rb") as f:
                    job = f.read().decode("utf-8", "replace").split("\n")[0].split(";")[0]
            except OSError:
                job = None
        if not job:
            return
        self.runner(["scancel", "--quiet", job], None, None, False)
        for _ in range(600):
            if self._queue(job) == {}:
                self.job = None
                return
            self.sleeper(0.1)
        raise SlurmError("job %s is still in the queue a minute after scancel" % job)

    def finish(self):
        error = None
        try:
            self.cancel()
        except SlurmError as e:
            error = e
        if self.rundir and not self.keep:
            shutil.rmtree(self.rundir, ignore_errors=True)
            self.rundir = None
        if error:
            raise error
