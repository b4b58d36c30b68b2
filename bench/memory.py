#!/usr/bin/env python3
"""The memory of the solver and of its peers on the large planted files.

    bench/memory.py [--build DIR] [--before DIR] [--files p1m,p4m] [--rows LIST]
                    [--core N] [--cores LIST] [--cap S] [--json FILE]
    bench/memory.py --quick --file PATH [--build DIR] ...
    bench/memory.py --show FILE[,FILE...]

Runs each of these to its model on the planted 3-SAT files (seed 1, no
model lines), one run at a time, and prints a Markdown table of their
memory and times, then every target beside its goal:

  cc         solver -v -n FILE 1: the default walk in one process
  prob       solver -n --walk=prob FILE 1
  yalsat     peers/yalsat -n FILE 1
  probSAT    peers/probSAT FILE 1 (it prints no model without -a)
  walks8     solver -v -n -j 8 --walk=cc,prob:restarts,prob:norestarts FILE 1
  default8   solver -n -j 8 FILE 1: the default list, whose cdcl member is the
             separate program solver-cdcl, started by one worker
  palsat8    peers/palsat -n -t 8 FILE 1: one process of 8 threads

The runs of one process (cc, prob, yalsat, probSAT) are measured by their
maximum resident size, as GNU time's %M gives it for its child (the process
exec'd by taskset; without /usr/bin/time, wait4's ru_maxrss of the child,
which also holds the script's own pages of before the exec).  The others are sampled every 50 ms: the Pss of
/proc/PID/smaps_rollup of the run's process and of all its descendants,
found through the parent links of /proc/*/stat, summed at each sample; the
row shows the largest sum, and for default8 the engine's share of that same
sample (the solver-cdcl processes).  Pss splits every shared page among the
processes that map it, so the workers, forked from the parent and sharing
its store copy-on-write, are not counted once each for the pages they share.

Start-up is the time from the start of the program to the start of its
search, as the solver's own -v summary gives it: for cc, total minus search
("c summary: search S s, total T s"), which is when the walk has been built
and seeded, right before the first try's init and flips; for walks8, when
the last of the 8 workers began its search ("all searching after T s"),
the same point in each worker.  cc and walks8 run with -v for it, which
only adds comment lines (the course is that of the run without it).

Options (defaults in brackets):
  --build DIR     the solver's build [REPO/build-bench]; configured as a
                  Release build if it is not, and its solver, solver-cdcl
                  and gen_planted brought up to date (not with --quick)
  --before DIR    another build, measured the same way (its bin/solver, as
                  it is) and shown beside
  --files LIST    of p1m (1,000,000 variables, 4,200,000 clauses) and p4m
                  (4,000,000 / 16,800,000), made by gen_planted in
                  $BENCH_DIR [/tmp/solver-bench] when missing [p1m,p4m]
  --rows LIST     the rows to run, names as above [all]
  --core N        the core of the runs of one process [the last core]
  --cores LIST    the cores of the runs of 8 workers or threads [the last 3]
  --cap S         seconds at most per run; a run stopped there shows >S [300]
  --peers DIR     the peer programs [REPO/../shared/peers]
  --json FILE     where the raw results go [$BENCH_DIR/memory.json]
  --quick         the file of --file only, held to p1m's goals, with no build
                  (for the test)
  --show FILES    run nothing: print the table and targets of saved results
                  (comma separated, runs of later files added after the
                  earlier ones')
All MB are 2^20 bytes.
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

from cores import last_cores

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH_DIR = os.environ.get("BENCH_DIR", "/tmp/solver-bench")
GNU_TIME = "/usr/bin/time"
SAMPLE_S = 0.05

# The planted files: variables and clauses, at ratio 4.2, seed 1.
FILES = {"p1m": (1000000, 4200000), "p4m": (4000000, 16800000)}

WALKS8 = "cc,prob:restarts,prob:norestarts"

# name, label, who runs it (solver or a peer's program), its arguments
# before FILE 1, how it is measured (rss: one process's maximum resident
# size; pss: the sampled sum) and which start-up its -v output gives.
ROWS = [
    ("cc", "cc", "solver", ["-v", "-n"], "rss", "single"),
    ("prob", "prob", "solver", ["-n", "--walk=prob"], "rss", None),
    ("yalsat", "yalsat", "yalsat", ["-n"], "rss", None),
    ("probSAT", "probSAT", "probSAT", [], "rss", None),
    ("walks8", "walks -j 8", "solver", ["-v", "-n", "-j", "8", "--walk=" + WALKS8],
     "pss", "workers"),
    ("default8", "default list -j 8", "solver", ["-n", "-j", "8"], "pss", None),
    ("palsat8", "palsat -t 8", "palsat", ["-n", "-t", "8"], "pss", None),
]
ROW = {r[0]: r for r in ROWS}
ENGINE = "solver-cdcl"

MB = 1024.0  # kB per MB

# Goals in MB: file, row, goal, and the peer row and factor the goal came
# from (shown beside as today's figure of that peer).
GOALS = [
    ("p1m", "cc", 300, "yalsat", 1.5),
    ("p1m", "prob", 260, "probSAT", 1.0),
    ("p1m", "walks8", 850, "palsat8", 0.5),
    ("p4m", "walks8", 3.5 * 1024, None, None),
]
STARTUP_GOAL = 1.2  # walks8's start-up over cc's
WHAT = {"cc": "cc single run, peak resident",
        "prob": "prob single run, peak resident",
        "walks8": "8 workers of the walks, summed Pss"}


def fail(message):
    sys.exit("memory: " + message)


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


# -- the build and the files ------------------------------------------------

def prepare_build(build):
    """Configures BUILD as bench.sh does when it is not, and brings the
    programs the rows run up to date (a no-op when they are)."""
    if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
        done = subprocess.run(["cmake", "-S", REPO, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                               "-DBUILD_TESTS=ON"], stdout=subprocess.DEVNULL)
        if done.returncode != 0:
            fail("cannot configure %s" % build)
    targets = ["solver", "gen_planted"]
    if subprocess.run(["cmake", "--build", build, "-j4", "--target"] + targets,
                      stdout=subprocess.DEVNULL).returncode != 0:
        fail("build failed in %s" % build)
    # Without libcadical-dev there is no engine target, and the default list
    # leaves cdcl out (the solver says so).
    if subprocess.run(["cmake", "--build", build, "-j4", "--target", ENGINE],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        print("memory: no %s in %s: the default list runs without cdcl" % (ENGINE, build),
              file=sys.stderr)


def planted(build, name):
    variables, clauses = FILES[name]
    path = os.path.join(BENCH_DIR, "planted-v%d-c%d-s1.cnf" % (variables, clauses))
    if os.path.isfile(path) and os.path.getsize(path) > 0:
        return path
    os.makedirs(BENCH_DIR, exist_ok=True)
    gen = os.path.join(build, "bin", "gen_planted")
    print("making %s with gen_planted" % path, flush=True)
    if subprocess.run([gen, str(variables), str(clauses), "--seed", "1", "-o",
                       path + ".tmp"]).returncode != 0:
        fail("gen_planted failed for %s" % name)
    os.rename(path + ".tmp", path)
    return path


def default_peers():
    for up in ("..", os.path.join("..", "..")):
        path = os.path.normpath(os.path.join(REPO, up, "shared", "peers"))
        if os.path.isdir(path):
            return path
    return os.path.normpath(os.path.join(REPO, "..", "shared", "peers"))


# -- sampling a tree of processes -------------------------------------------

def processes():
    """Every process's parent and session, from /proc/*/stat."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # The name in parentheses may hold spaces and parentheses itself;
        # after it: state, parent, group, session.
        fields = stat[stat.rindex(")") + 2:].split()
        found[int(entry)] = (int(fields[1]), int(fields[3]))
    return found


def tree(root):
    children = {}
    for pid, (parent, _) in processes().items():
        children.setdefault(parent, []).append(pid)
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def pss_kb(pid):
    """The process's Pss in kB; 0 once it is gone or a zombie."""
    for line in read_text("/proc/%d/smaps_rollup" % pid).splitlines():
        if line.startswith("Pss:"):
            return int(line.split()[1])
    return 0


def comm(pid):
    return read_text("/proc/%d/comm" % pid).strip()


class Sampler(threading.Thread):
    """Samples the summed Pss of ROOT and its descendants until stopped.

    A sample counts only once ROOT runs PROGRAM: before, it is still the
    script's own fork or taskset, whose pages are not the run's."""

    def __init__(self, root, program):
        super().__init__(daemon=True)
        self.root, self.program = root, program[:15]
        self.stop = threading.Event()
        self.peak = self.engine = self.processes = self.samples = 0

    def run(self):
        while not self.stop.is_set():
            pids = tree(self.root)
            if comm(self.root) == self.program:
                sizes = [(pid, pss_kb(pid)) for pid in pids]
                total = sum(kb for _, kb in sizes)
                self.samples += 1
                if total > self.peak:
                    self.peak, self.processes = total, sum(1 for _, kb in sizes if kb)
                    self.engine = sum(kb for pid, kb in sizes if comm(pid) == ENGINE)
            self.stop.wait(SAMPLE_S)


# -- one run ----------------------------------------------------------------

def measure(argv, cpus, cap, how):
    """Runs ARGV pinned to CPUS, at most CAP seconds, and returns its
    figures: wall time, exit, its output, and the memory as HOW says."""
    program = os.path.basename(argv[0])
    command = ["taskset", "-c", cpus] + argv
    with tempfile.TemporaryDirectory(prefix="memory-") as scratch:
        rss_file = os.path.join(scratch, "rss")
        by_time = how == "rss" and os.access(GNU_TIME, os.X_OK)
        if by_time:
            # GNU time's child is forked from a small program.  The child
            # forked from this script starts with the script's pages, and
            # the maximum that the kernel keeps for the process through its
            # exec counts them too (some 10 MB, which matters on small
            # files only).
            command = [GNU_TIME, "-f", "%M", "-o", rss_file] + command
        out_path = os.path.join(scratch, "out")
        with open(out_path, "w") as out:
            started = time.monotonic()
            child = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT,
                                     start_new_session=True)
            capped = threading.Event()

            def stop_it():
                capped.set()
                os.killpg(child.pid, signal.SIGKILL)

            timer = threading.Timer(cap, stop_it)
            timer.start()
            sampler = None
            if how == "pss":
                sampler = Sampler(child.pid, program)
                sampler.start()
            try:
                # Waited for without reaping it, so that its id, which is
                # also its session's, stays its own until the end below.
                os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOWAIT)
            except BaseException:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()
                raise
            wall = time.monotonic() - started
            timer.cancel()
            timer.join()
            if sampler:
                sampler.stop.set()
                sampler.join()
            # A worker or engine that outlived the run (they should die with
            # it) is still in the run's session: ended by its id.
            for pid, (_, session) in processes().items():
                if session == child.pid and pid != child.pid:
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except OSError:
                        pass
            _, status, usage = os.wait4(child.pid, 0)
            child.returncode = os.waitstatus_to_exitcode(status)
        with open(out_path, errors="replace") as f:
            output = f.read()
        maxrss = None
        if by_time:
            # The last line: GNU time puts "Command exited with..." before it.
            lines = read_text(rss_file).split()
            maxrss = int(lines[-1]) if lines and lines[-1].isdigit() else None
        elif how == "rss":
            maxrss = usage.ru_maxrss
    result = {
        "argv": argv, "cpus": cpus, "wall_s": round(wall, 3), "capped": capped.is_set(),
        "exit": child.returncode,
        "solved": any(line.strip() == "s SATISFIABLE" for line in output.splitlines()),
        "maxrss_kb": maxrss, "maxrss_by": ("time" if by_time else "wait4") if maxrss else None,
    }
    if sampler:
        result.update(pss_kb=sampler.peak, engine_kb=sampler.engine,
                      processes=sampler.processes, samples=sampler.samples)
    result["output_tail"] = output.splitlines()[-12:]
    return result, output


def startup(kind, output):
    """Seconds from the program's start to its search, from its -v lines."""
    if kind == "single":
        m = re.search(r"^c summary: search ([0-9.]+) s, total ([0-9.]+) s", output, re.M)
        return round(float(m.group(2)) - float(m.group(1)), 3) if m else None
    if kind == "workers":
        m = re.search(r"all searching after ([0-9.]+) s", output)
        return float(m.group(1)) if m else None
    return None


def warm(path):
    """Reads the file once, so that the first row does not pay for the disk
    and the start-ups of all rows compare."""
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass


def run_rows(name, path, builds, peers, options):
    runs = []
    warm(path)
    rows = [r for r in ROWS if r[0] in options.rows]
    for key, label, who, args, how, kind in rows:
        sides = builds if who == "solver" else [("peer", os.path.join(peers, who))]
        for side, where in sides:
            program = os.path.join(where, "bin", "solver") if who == "solver" else where
            cpus = options.core if how == "rss" else options.cores
            record = {"file": name, "path": path, "row": key, "build": side}
            if not os.access(program, os.X_OK):
                record.update(missing=program)
                print("  %-8s %-9s %-7s missing: %s" % (name, key, side, program), flush=True)
                runs.append(record)
                continue
            result, output = measure([program] + args + [path, "1"], cpus, options.cap, how)
            record.update(result)
            record["startup_s"] = startup(kind, output)
            if not record["solved"] and not record["capped"]:
                print("  warning: %s %s (%s) ended with status %d and no model:\n    %s"
                      % (name, key, side, record["exit"],
                         "\n    ".join(record["output_tail"])), file=sys.stderr)
            kb = record.get("pss_kb") if how == "pss" else record.get("maxrss_kb")
            print("  %-8s %-9s %-7s %8s MB  %s s" % (
                name, key, side, mb_text(kb), time_text(record, options.cap)), flush=True)
            runs.append(record)
    return runs


# -- the table and the targets ----------------------------------------------

def mb_text(kb):
    if kb is None:
        return "–"
    mb = kb / MB
    return "%.1f" % mb if mb < 100 else "{:,.0f}".format(mb)


def time_text(record, cap=None):
    if record is None or "missing" in record:
        return "–"
    if record["capped"]:
        return ">%g" % (cap if cap else record["wall_s"])
    text = "%.2f" % record["wall_s"]
    return text if record["solved"] else text + " (no model, exit %d)" % record["exit"]


def memory_kb(record):
    if record is None or "missing" in record:
        return None
    return record.get("pss_kb") if ROW[record["row"]][4] == "pss" else record.get("maxrss_kb")


def index(runs):
    """The runs by (file, row, build); a later run of the same replaces it."""
    return {(r["file"], r["row"], r["build"]): r for r in runs}


def table(runs, cap):
    got = index(runs)
    files = list(dict.fromkeys(r["file"] for r in runs))
    before = any(r["build"] == "before" for r in runs)
    head = ["file", "run", "memory", "MB"]
    if before:
        head.append("MB before")
    head.append("engine MB")
    if before:
        head.append("engine before")
    head.append("model s")
    if before:
        head.append("model s before")
    head.append("start-up s")
    if before:
        head.append("start-up before")
    lines = ["| " + " | ".join(head) + " |",
             "|" + "|".join("---" if i < 3 else "---:" for i in range(len(head))) + "|"]
    for name in files:
        for key, label, who, _, how, kind in ROWS:
            sides = ["now", "before"] if who == "solver" else ["peer"]
            mine = [got.get((name, key, side)) for side in sides]
            if not any(mine):
                continue
            now = mine[0]
            old = mine[1] if len(mine) > 1 else None
            cells = [name, label, "peak RSS" if how == "rss" else "summed Pss",
                     mb_text(memory_kb(now))]
            if before:
                cells.append(mb_text(memory_kb(old)))
            # A build whose default list holds no engine shows none, not 0.
            engine = lambda r: (mb_text(r.get("engine_kb"))
                                if key == "default8" and r and "missing" not in r
                                and r.get("engine_kb") else "–")
            cells.append(engine(now))
            if before:
                cells.append(engine(old))
            cells.append(time_text(now, cap))
            if before:
                cells.append(time_text(old, cap))
            start = lambda r: ("%.3f" % r["startup_s"] if r and r.get("startup_s") is not None
                               else "–")
            cells.append(start(now))
            if before:
                cells.append(start(old))
            lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def verdict(measured, goal):
    return "met" if measured <= goal else "not met"


def targets(runs, quick):
    got = index(runs)
    files = list(dict.fromkeys(r["file"] for r in runs))
    lines = []
    for name in files:
        # The quick file is held to p1m's goals, so that every line shows.
        goals_of = "p1m" if quick else name
        for file, key, goal, peer, factor in GOALS:
            if file != goals_of or key not in set(r["row"] for r in runs if r["file"] == name):
                continue
            now = memory_kb(got.get((name, key, "now")))
            source = ""
            if peer:
                peer_kb = memory_kb(got.get((name, peer, "peer")))
                share = "%g × %s's" % (factor, ROW[peer][1]) if factor != 1 else ROW[peer][1] + "'s"
                source = " (%s: %s MB today)" % (share, mb_text(peer_kb * factor)
                                                  if peer_kb is not None else "not measured")
            goal_text = ("%.1f GB" % (goal / 1024) if goal >= 1024 else "%g MB" % goal)
            line = "target: %s, %s: goal at most %s%s, measured " % (
                name, WHAT[key], goal_text, source)
            if now is None:
                line += "nothing, not measured"
            else:
                line += "%s MB" % mb_text(now)
                old = memory_kb(got.get((name, key, "before")))
                if old is not None:
                    line += " (before %s MB)" % mb_text(old)
                line += ", " + verdict(now / MB, goal)
            lines.append(line)
        single, workers = got.get((name, "cc", "now")), got.get((name, "walks8", "now"))
        if single is None and workers is None:
            continue
        line = ("target: %s, start-up with 8 workers: goal at most %g × the single run's, "
                "measured " % (name, STARTUP_GOAL))
        ratio = lambda a, b: (b["startup_s"] / a["startup_s"]
                              if a and b and a.get("startup_s") and b.get("startup_s") is not None
                              else None)
        r = ratio(single, workers)
        if r is None:
            line += "nothing, not measured"
        else:
            line += "%.3f s against %.3f s, %.2f" % (workers["startup_s"], single["startup_s"], r)
            old = ratio(got.get((name, "cc", "before")), got.get((name, "walks8", "before")))
            if old is not None:
                line += " (before %.2f)" % old
            line += ", " + verdict(r, STARTUP_GOAL)
        lines.append(line)
    return "\n".join(lines)


def show(saved):
    runs = saved["runs"]
    print(table(runs, saved.get("cap")))
    print()
    print(targets(runs, saved.get("quick", False)))
    print()
    builds = ", ".join("%s %s" % (k, v) for k, v in saved["builds"].items() if v)
    print("builds: %s; load average before %s, after %s" % (
        builds, saved.get("load_before", "?"), saved.get("load_after", "?")))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build-bench"))
    parser.add_argument("--before", default="")
    parser.add_argument("--files", default="p1m,p4m")
    parser.add_argument("--rows", default=",".join(r[0] for r in ROWS))
    parser.add_argument("--core", default=last_cores(1))
    parser.add_argument("--cores", default=last_cores(3))
    parser.add_argument("--cap", type=float, default=300)
    parser.add_argument("--peers", default="")
    parser.add_argument("--json", default=os.path.join(BENCH_DIR, "memory.json"))
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--file", default="")
    parser.add_argument("--show", default="")
    options = parser.parse_args()

    if options.show:
        merged = None
        for path in options.show.split(","):
            with open(path) as f:
                saved = json.load(f)
            if merged is None:
                merged = saved
            else:
                merged["runs"] += saved["runs"]
                merged["load_after"] = saved.get("load_after")
        show(merged)
        return

    options.rows = [r for r in options.rows.split(",") if r]
    unknown = [r for r in options.rows if r not in ROW]
    if unknown:
        fail("unknown rows: %s (there are %s)" % (", ".join(unknown), ", ".join(ROW)))
    build = os.path.abspath(options.build)
    if options.quick:
        if not os.path.isfile(options.file):
            fail("--quick needs --file PATH, a small CNF file")
        files = [("quick", os.path.abspath(options.file))]
    else:
        if options.file:
            fail("--file goes with --quick")
        names = [n for n in options.files.split(",") if n]
        if not names or any(n not in FILES for n in names):
            fail("--files takes a list of %s" % ", ".join(FILES))
        prepare_build(build)
        files = [(n, planted(build, n)) for n in names]
    builds = [("now", build)]
    if options.before:
        builds.append(("before", os.path.abspath(options.before)))
    for side, where in builds:
        if not os.access(os.path.join(where, "bin", "solver"), os.X_OK):
            fail("no solver in %s/bin" % where)
    peers = options.peers or default_peers()
    if not os.access(GNU_TIME, os.X_OK):
        print("memory: no %s (Debian: time): the peak resident sizes come from wait4, "
              "with this script's own pages" % GNU_TIME, file=sys.stderr)

    saved = {"quick": options.quick, "cap": options.cap, "load_before": loadavg(),
             "builds": dict(builds), "peers": peers, "core": options.core,
             "cores": options.cores, "runs": []}
    print("load average before: %s" % saved["load_before"], flush=True)
    started = time.monotonic()
    for name, path in files:
        saved["runs"] += run_rows(name, path, builds, peers, options)
    saved["load_after"] = loadavg()
    saved["seconds"] = round(time.monotonic() - started, 1)
    print("load average after: %s (%.0f s)" % (saved["load_after"], saved["seconds"]))
    os.makedirs(os.path.dirname(os.path.abspath(options.json)), exist_ok=True)
    with open(options.json, "w") as out:
        json.dump(saved, out, indent=1)
    print("raw results: %s" % options.json)
    print()
    show(saved)


if __name__ == "__main__":
    main()
