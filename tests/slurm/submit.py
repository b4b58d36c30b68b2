#!/usr/bin/env python3
# A submitting side for the tests, as the portfolio's --slurm mode uses the
# library: settings from the environment (slurm_tasks, slurm_seeds, ...),
# then one array of COMMAND.
#   submit.py LIBRARY COMMAND...
# Prints "c job ID" and "c rundir DIR" once submitted, the notes, then
# "result R" and, for an answer or an error, "task ID STATUS KIND" and the
# task's output; in each mode "== task ID KIND STATUS" and the output of
# every task.  A failure is one "c error: ..." line and status 255.
# SIGINT, SIGTERM and SIGHUP cancel the array, print "s UNKNOWN" and end
# by the signal.
import importlib.util
import os
import signal
import sys

sys.dont_write_bytecode = True


class Stop(Exception):
    pass


def on_signal(signum, frame):
    raise Stop(signum)


for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    signal.signal(sig, on_signal)

found = importlib.util.spec_from_file_location("slurm_array", sys.argv[1])
lib = importlib.util.module_from_spec(found)
found.loader.exec_module(lib)


def out(data):
    sys.stdout.buffer.write(data)
    sys.stdout.buffer.flush()


def say(text):
    out(text.encode() + b"\n")


settings = {}
for key in ("mode", "tasks", "cpus", "sbatch", "seeds", "files", "limit", "parent",
            "keep", "poll", "stale", "grace"):
    value = os.environ.get("slurm_" + key)
    if value:
        settings[key] = value
if "keep" in settings:
    settings["keep"] = settings["keep"] == "1"
array = lib.Array(note=lambda text: say("c " + text), **settings)

try:
    try:
        array.start(sys.argv[2:])
        say("c job %s" % array.job)
        say("c rundir %s" % array.rundir)
        array.wait()
        say("result %s" % array.result)
        if array.result in ("answer", "error"):
            say("task %s %s %s" % (array.task, array.status, array.kind))
            out(array.body(array.answer))
        elif array.result == "done":
            for i in range(array.tasks):
                f = array.ended_file(i)
                if os.path.exists(f):
                    array.read_header(f)
                    say("== task %d %s %s" % (i, array.kind, array.status))
                    out(array.body(f))
                else:
                    say("== task %d lost" % i)
        array.finish()
    except lib.SlurmError as e:
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, signal.SIG_IGN)
        say("c error: %s" % e)
        try:
            array.finish()
        except lib.SlurmError:
            pass
        sys.exit(255)
except Stop as stop:
    sig = stop.args[0]
    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, signal.SIG_IGN)
    try:
        array.finish()
    except lib.SlurmError:
        pass
    say("s UNKNOWN")
    signal.signal(sig, signal.SIG_DFL)
    os.kill(os.getpid(), sig)
