#!/usr/bin/env python3
"""How late a run ends after what ends it: its time limit or a signal.

    bench/lateness.py [--solver PATH] [--before PATH] [--runs N] [--cases LIST]
                      [--cpu N] [--cap S] [--work DIR] [--gen-planted PATH]
    bench/lateness.py --quick [--solver PATH] ...

Runs every case of CASES --runs times (seeds 1..N, each run pinned to
--cpu with taskset) and prints a Markdown table of the lateness: for a time
limit, the seconds from the program's start to its exit, less the limit;
for a signal sent T seconds after the start to the main process, the
seconds from the signal to the exit.  min, median and max over the runs
that ended so: a run that answered first (a model, or no model) is counted
in "answered" and left out, one that said s UNKNOWN with another status
than its ending's (0 after a signal, as when the signal was taken for the
time limit) in "other end", and one that outlived --cap is killed and
counted in "over cap" (and as --cap late in the figures).  With --before, every run
of a case is made with both programs in turn (before, after, before, ...),
and the table has a row for each.

A case is one row of CASES: its name, the function that writes its file,
the solver's arguments ({file}, {seed}, {t}: the time limit) and how it
ends, limit(S), signal_at(SIG, T) or engine_signal_at(SIG, T), the last to
the complete engine's process alone (the table says "no engine" where the
build has none).  Another ending is one more row.

The files are made once into --work (default $BENCH_DIR/lateness,
$BENCH_DIR being /tmp/solver-bench): hub.cnf, three hub variables in 200,000
binary clauses each beside every clause over the three (600,003
variables), whose flips go from one clause to 200,000; restarts.cnf, the
same eight clauses and three copies of a clause over the other 999,997
variables and of its negation, which the prob walk rebuilds at every
restart; the planted file of 1,000,000 variables of bench.sh (made by
gen_planted when $BENCH_DIR does not have it), whose 12.6 million literals
the engine is still loading at its limit; no-model.cnf, the eight clauses
alone, for 300 and 200 workers of the parallel mode on the one core; and
engine-php.cnf, 11 pigeons in 10 holes beside 200,000 variables that the
engine loads first, for a signal to the engine of a -j run while it loads
and while it searches.  --quick makes small ones (hub variables in 20,000
clauses, 100,000 variables, 20,000 planted, 20,000 beside the pigeons),
ends every case at 0.3 s and runs it twice, with a cap of 30 s: for the
test of the script.

Options (defaults in brackets):
  --solver PATH       the solver measured [REPO/build/bin/solver]
  --before PATH       another solver, measured the same way beside it
  --runs N            runs per case and solver [20; 2 with --quick]
  --cases LIST        names of CASES, comma separated [all]
  --cpu N             the core of every run [the last this script may use]
  --cap S             seconds a run may take [120; 30 with --quick]
  --work DIR          where the files are made [$BENCH_DIR/lateness]
  --gen-planted PATH  the generator of the planted file [beside --solver]
"""

import argparse
import collections
import os
import random
import signal
import statistics
import subprocess
import sys
import time

from cores import last_cores

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH_DIR = os.environ.get("BENCH_DIR", "/tmp/solver-bench")


def fail(message):
    sys.exit("lateness: " + message)


# -- the files ----------------------------------------------------------------

# Every clause over variables 1..3: no model, and the walks keep flipping
# the three.
CORE = ["%d %d %d 0" % tuple(v if m >> (v - 1) & 1 else -v for v in (1, 2, 3))
        for m in range(8)]


def write_cnf(path, variables, lines):
    with open(path + ".tmp", "w") as f:
        f.write("p cnf %d %d\n" % (variables, len(lines)))
        for line in lines:
            f.write(line)
            f.write("\n")
    os.rename(path + ".tmp", path)


def make_hub(path, quick, tools):
    """The three core variables, each in n clauses "x v" and n clauses
    "-x w" with fresh v and w."""
    n = 10000 if quick else 100000
    lines = list(CORE)
    fresh = 4
    for x in (1, 2, 3):
        for sign in ("", "-"):
            for _ in range(n):
                lines.append("%s%d %d 0" % (sign, x, fresh))
                fresh += 1
    write_cnf(path, fresh - 1, lines)


def make_restarts(path, quick, tools):
    """The core and three copies of a clause over every other variable and
    of its negation: each restart of the prob walk reads them all."""
    variables = 100000 if quick else 1000000
    rest = range(4, variables + 1)
    positive = " ".join(map(str, rest)) + " 0"
    negative = " ".join("-%d" % v for v in rest) + " 0"
    write_cnf(path, variables, CORE + [positive] * 3 + [negative] * 3)


def make_planted(path, quick, tools):
    variables = 20000 if quick else 1000000
    clauses = variables * 42 // 10
    if not quick:
        cached = os.path.join(BENCH_DIR, "planted-v%d-c%d-s1.cnf" % (variables, clauses))
        if os.path.isfile(cached) and os.path.getsize(cached) > 0:
            os.symlink(os.path.abspath(cached), path)
            return
    done = subprocess.run([tools["gen_planted"], str(variables), str(clauses), "--seed", "1",
                           "-o", path + ".tmp"], stdout=subprocess.DEVNULL)
    if done.returncode != 0:
        fail("gen_planted failed")
    os.rename(path + ".tmp", path)


def make_no_model(path, quick, tools):
    """The three core variables alone: a worker of the parallel mode is
    little more than its process, and none answers."""
    write_cnf(path, 3, CORE)


def make_engine_php(path, quick, tools):
    """No model, which the complete engine needs seconds to show: 11
    pigeons in 10 holes, beside 200,000 further variables (20,000 with
    --quick) in 3-clauses that all-true satisfies, which the engine loads
    first and the walks keep busy with."""
    pigeons, holes = 11, 10
    var = lambda p, h: p * holes + h + 1
    lines = [" ".join(str(var(p, h)) for h in range(holes)) + " 0" for p in range(pigeons)]
    for h in range(holes):
        for p in range(pigeons):
            for q in range(p + 1, pigeons):
                lines.append("-%d -%d 0" % (var(p, h), var(q, h)))
    first = pigeons * holes + 1
    extra = 20000 if quick else 200000
    draw = random.Random(1)
    for _ in range(extra * 42 // 10):
        vs = draw.sample(range(first, first + extra), 3)
        signs = [draw.random() < 0.5 for _ in vs]
        if not any(signs):
            signs[draw.randrange(3)] = True
        lines.append(" ".join(str(v) if s else "-%d" % v for v, s in zip(vs, signs)) + " 0")
    write_cnf(path, first + extra - 1, lines)


# -- the cases ----------------------------------------------------------------

# signal 0: the time limit.  to_engine: the signal goes to the complete
# engine's process (solver-cdcl) alone, not to the solver.
Ending = collections.namedtuple("Ending", "signal seconds to_engine")


def limit(seconds):
    return Ending(0, seconds, False)


def signal_at(sig, seconds):
    return Ending(sig, seconds, False)


def engine_signal_at(sig, seconds):
    return Ending(sig, seconds, True)


def ending_name(e):
    if not e.signal:
        return "-t %g" % e.seconds
    return "%s%s at %g s" % (signal.Signals(e.signal).name, " to the engine" if e.to_engine
                             else "", e.seconds)


Case = collections.namedtuple("Case", "name file make argv ending")

WALKS_ONLY = "cc,prob:restarts,prob:norestarts"

# A time limit, and a signal under -v (which then stops the search at the
# end of a chunk, for the summary; without -v a signal ends the run at
# once), wait for the end of the chunk of flips that runs.

CASES = [
    Case("hub cc", "hub", make_hub, ["-t", "{t}", "{file}", "{seed}"], limit(0.5)),
    Case("hub prob", "hub", make_hub, ["--walk=prob", "-t", "{t}", "{file}", "{seed}"],
         limit(0.5)),
    Case("hub -v SIGTERM", "hub", make_hub, ["-v", "{file}", "{seed}"],
         signal_at(signal.SIGTERM, 0.5)),
    Case("restarts prob", "restarts", make_restarts,
         ["--walk=prob", "-t", "{t}", "{file}", "{seed}"], limit(4)),
    Case("planted cc", "planted", make_planted, ["-n", "-t", "{t}", "{file}", "{seed}"],
         limit(3)),
    # The engine loads 12.6 million literals: the limit falls while it does.
    Case("planted cdcl", "planted", make_planted,
         ["--walk=cdcl", "-t", "{t}", "{file}", "{seed}"], limit(0.5)),
    # Workers far beyond the one core (walks only: the engine would answer at
# once that there is no model): the parent forks one at a time and
    # looks at its deadline and its signals between two forks.
    Case("300 workers", "no-model", make_no_model,
         ["-j", "300", "--walk=" + WALKS_ONLY, "-t", "{t}", "{file}", "{seed}"], limit(1)),
    Case("200 workers SIGTERM", "no-model", make_no_model,
         ["-j", "200", "--walk=" + WALKS_ONLY, "{file}", "{seed}"],
         signal_at(signal.SIGTERM, 0.3)),
    # A signal that reaches the engine of a -j run alone ends the whole run
    # by it, whether the engine still loads or searches.
    Case("engine SIGTERM", "engine-php", make_engine_php,
         ["-v", "-t", "30", "-j", "8", "--walk=cc,prob,cdcl", "{file}", "{seed}"],
         engine_signal_at(signal.SIGTERM, 1.6)),
    Case("engine SIGINT", "engine-php", make_engine_php,
         ["-v", "-t", "30", "-j", "8", "--walk=cc,prob,cdcl", "{file}", "{seed}"],
         engine_signal_at(signal.SIGINT, 0.4)),
]

ENGINE = "solver-cdcl"


def case_file(case, work, quick, tools):
    path = os.path.join(work, case.file + ("-quick" if quick else "") + ".cnf")
    if not os.path.exists(path):
        os.makedirs(work, exist_ok=True)
        print("making %s" % path, file=sys.stderr, flush=True)
        case.make(path, quick, tools)
    return path


# -- the runs -----------------------------------------------------------------

QUICK_SECONDS = 0.3


def default_endings():
    """In the child before its exec: the ending signals at their default,
    as a shell's foreground command has them, also when this script runs
    in the background, where SIGINT comes ignored (and the solver keeps a
    signal that it finds ignored so)."""
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGXCPU):
        signal.signal(sig, signal.SIG_DFL)


def one_run(solver, case, path, seed, cpu, cap):
    """Lateness in seconds, or "answered"; a run over the cap counts cap."""
    seconds = case.ending.seconds
    args = [a.format(file=path, seed=seed, t="%g" % seconds) for a in case.argv]
    start = time.monotonic()
    child = subprocess.Popen(["taskset", "-c", str(cpu), solver] + args,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             preexec_fn=default_endings)
    sent = None
    if case.ending.signal:
        time.sleep(max(0.0, start + seconds - time.monotonic()))
        target = child.pid
        if case.ending.to_engine:
            target = engine_of(child.pid, start + cap)
            if target is None:
                child.kill()
                child.communicate()
                return cap
        sent = time.monotonic()
        os.kill(target, case.ending.signal)
    try:
        out, _ = child.communicate(timeout=cap)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        return cap
    end = time.monotonic()
    lines = out.decode(errors="replace").splitlines()
    status = next((l for l in reversed(lines) if l.startswith("s ")), "")
    if status != "s UNKNOWN":
        return "answered"
    # s UNKNOWN, but not by its ending: by the signal with status 0 (taken
    # for the time limit, say), or by the limit with another status.
    if child.returncode != (-case.ending.signal if case.ending.signal else 0):
        return "other"
    if case.ending.signal:
        return end - sent
    return end - start - seconds


def children_of(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(k) for k in f.read().split()]
    except OSError:
        return []


def engine_of(pid, until):
    """The pid of the engine process below the solver, once one runs;
    None when none came before `until`."""
    while time.monotonic() < until:
        todo = children_of(pid)
        while todo:
            kid = todo.pop()
            try:
                with open("/proc/%d/comm" % kid) as f:
                    if f.read().strip() == ENGINE:
                        return kid
            except OSError:
                continue
            todo += children_of(kid)
        time.sleep(0.001)
    return None


def row(case, label, results, cap):
    late = [r for r in results if r not in ("answered", "other")]
    answered = results.count("answered")
    over = sum(1 for r in late if r >= cap)
    figures = ["%.3f" % f for f in (min(late), statistics.median(late), max(late))] \
        if late else ["–"] * 3
    return "| %s | %s | %s | %d | %s | %d | %d | %d |" % (
        case.name, ending_name(case.ending), label, len(results), " | ".join(figures),
        answered, results.count("other"), over)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--solver", default=os.path.join(REPO, "build", "bin", "solver"))
    p.add_argument("--before")
    p.add_argument("--runs", type=int)
    p.add_argument("--cases")
    p.add_argument("--cpu", type=int, default=int(last_cores(1)))
    p.add_argument("--cap", type=float)
    p.add_argument("--work", default=os.path.join(BENCH_DIR, "lateness"))
    p.add_argument("--gen-planted")
    p.add_argument("--quick", action="store_true")
    a = p.parse_args()
    runs = a.runs or (2 if a.quick else 20)
    cap = a.cap or (30 if a.quick else 120)
    cases = CASES
    if a.cases:
        wanted = a.cases.split(",")
        unknown = [w for w in wanted if w not in {c.name for c in CASES}]
        if unknown:
            fail("no case %s; the cases: %s" % (", ".join(unknown),
                                                 ", ".join(c.name for c in CASES)))
        cases = [c for c in CASES if c.name in wanted]
    if a.quick:
        cases = [c._replace(ending=c.ending._replace(seconds=QUICK_SECONDS)) for c in cases]
    solvers = [("after", a.solver)]
    if a.before:
        solvers.insert(0, ("before", a.before))
    for _, path in solvers:
        if not os.access(path, os.X_OK):
            fail("no solver at %s" % path)
    tools = {"gen_planted": a.gen_planted or
             os.path.join(os.path.dirname(os.path.abspath(a.solver)), "gen_planted")}

    print("lateness of the endings, %d runs per case, core %d, load %s" % (
        runs, a.cpu, " ".join(open("/proc/loadavg").read().split()[:3])))
    for label, path in solvers:
        print("%s: %s" % (label, path))
    print()
    print("| case | ending | solver | runs | min s | median s | max s | answered | other end "
          "| over cap |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for case in cases:
        if any("cdcl" in arg for arg in case.argv) and not all(
                os.access(os.path.join(os.path.dirname(os.path.abspath(path)), ENGINE), os.X_OK)
                for _, path in solvers):
            print("| %s | %s | no engine beside the solver | | | | | | | |" % (
                case.name, ending_name(case.ending)), flush=True)
            continue
        path = case_file(case, a.work, a.quick, tools)
        results = {label: [] for label, _ in solvers}
        for seed in range(1, runs + 1):
            for label, solver in solvers:
                results[label].append(one_run(solver, case, path, seed, a.cpu, cap))
        for label, _ in solvers:
            print(row(case, label, results[label], cap), flush=True)


if __name__ == "__main__":
    main()
