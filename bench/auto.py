#!/usr/bin/env python3
"""--walk=auto against the walks and the complete engine one by one, and the
parallel mode's default list against the list of the walks alone.

    python3 bench/auto.py [BUILD_DIR]

Parts (PARTS, default "single mode small"):

  single  every file of the real folder and of the generated families, the
          median wall time to the answer over seeds 1..SEEDS of --walk=cc,
          --walk=prob, --walk=cdcl and --walk=auto, one run per pinned core
          at a time, capped at CAP seconds.  Every model is checked with
          check_model against the file, every answer of no model against
          the file's known status.  Prints the table, then each target
          beside its goal: auto within 3.0 times plus 20 ms of the fastest
          of the three on every file, within 2.0 times on most, every file
          without a model answered, and the sums of the medians.
  mode    `solver -j 8 FILE` (the default list) against `solver -j 8
          --walk=cc,prob:restarts,prob:norestarts` (the walks alone, the
          default list before the engine joined it), REPS repetitions with
          seed ranges of their own, on the MODE_CORES: the files that any
          single member solves that the default list misses, and on the
          uniform random files the default list's medians against the
          walks'.
  small   examples/uf50-01.cnf under --walk=auto: median peak resident
          memory and wall time of RUNS runs, against BASE_SOLVER's
          --walk=auto (the build before the turns).

Environment: BENCH_DIR (/tmp/solver-bench; the generated files go to
BENCH_DIR/auto), REAL_DIR (../shared/bench/real), CORES (the last 8 cores),
MODE_CORES (the same), CAP (10), SEEDS (5), REPS (9), RUNS (20), SOLVER_BIN
(BUILD_DIR/bin/solver), BASE_SOLVER (/work/base/build/bin/solver; "none"
leaves it out).  Times come from time.monotonic() around each process.
"""
import concurrent.futures
import os
import queue
import statistics
import subprocess
import sys
import time

from cores import last_cores

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(REPO, "build-bench")
GEN = os.path.join(BUILD, "bin")
SOLVER = os.environ.get("SOLVER_BIN", os.path.join(GEN, "solver"))
CHECK = os.path.join(GEN, "check_model")
REAL = os.environ.get("REAL_DIR", os.path.join(REPO, "..", "shared", "bench", "real"))
WORK = os.path.join(os.environ.get("BENCH_DIR", "/tmp/solver-bench"), "auto")
CAP = float(os.environ.get("CAP", "10"))
SEEDS = int(os.environ.get("SEEDS", "5"))
REPS = int(os.environ.get("REPS", "9"))
RUNS = int(os.environ.get("RUNS", "20"))
CORES = os.environ.get("CORES", last_cores(8, " ")).split()
MODE_CORES = os.environ.get("MODE_CORES", last_cores(8))
BASE = os.environ.get("BASE_SOLVER", "/work/base/build/bin/solver")
PARTS = os.environ.get("PARTS", "single mode small").split()

# Generated families: name, generator and its arguments, whether it has a
# model (planted, or by construction), whether it is uniform random.
GENERATED = [
    ("colour3-v400-s1", "gen_colour 400 3 940 1", True, False),
    ("colour3-v400-s2", "gen_colour 400 3 940 2", True, False),
    ("colour3-v500-s1", "gen_colour 500 3 1175 1", True, False),
    ("colour3-v500-s2", "gen_colour 500 3 1175 2", True, False),
    ("colour3-v600-s1", "gen_colour 600 3 1410 1", True, False),
    ("colour3-v600-s2", "gen_colour 600 3 1410 2", True, False),
    ("colour4-v200-s1", "gen_colour 200 4 880 1", True, False),
    ("colour4-v250-s1", "gen_colour 250 4 1100 1", True, False),
    ("colour4-v250-s2", "gen_colour 250 4 1100 2", True, False),
    ("colour4-v300-s1", "gen_colour 300 4 1320 1", True, False),
    ("colour5-v150-s1", "gen_colour 150 5 1020 1", True, False),
    ("colour5-v200-s1", "gen_colour 200 5 1360 1", True, False),
    ("colour5-v200-s2", "gen_colour 200 5 1360 2", True, False),
    ("qwh30-h50-s1", "gen_qwh 30 450 1", True, False),
    ("qwh30-h60-s1", "gen_qwh 30 540 1", True, False),
    ("qwh30-h70-s1", "gen_qwh 30 630 1", True, False),
    ("qwh30-h80-s1", "gen_qwh 30 720 1", True, False),
    ("qwh35-h60-s1", "gen_qwh 35 735 1", True, False),
    ("php40", "gen_php 40 40", True, False),
    ("php70", "gen_php 70 70", True, False),
    ("php39-40", "gen_php 39 40", True, False),
    ("php69-70", "gen_php 69 70", True, False),
    ("php8-7", "gen_php 8 7", False, False),
    ("php9-8", "gen_php 9 8", False, False),
    ("factor10-s1", "gen_factor 10 10 1", True, False),
    ("factor11-s1", "gen_factor 11 11 1", True, False),
    ("factor11-s2", "gen_factor 11 11 2", True, False),
    ("factor12-s2", "gen_factor 12 12 2", True, False),
    ("factor16-s1", "gen_factor 16 16 1", True, False),
    ("planted-v20k", "gen_planted 20000 84000 --seed 2", True, True),
    ("planted-v100k", "gen_planted 100000 420000 --seed 1", True, True),
    ("planted-v50k-units", "gen_planted 50000 200000 --seed 3 --units 100 --chains 20", True, False),
    ("u3-v500-s1", "gen_ksat 500 2130 3 1", None, True),
    ("u3-v500-s2", "gen_ksat 500 2130 3 2", None, True),
    ("u3-v1000-s1", "gen_ksat 1000 4260 3 1", None, True),
    ("u3-v1000-s3", "gen_ksat 1000 4260 3 3", None, True),
    ("u3-v2000-s1", "gen_ksat 2000 8400 3 1", None, True),
    ("u5-v100-s1", "gen_ksat 100 2110 5 1", None, True),
    ("u5-v200-s1", "gen_ksat 200 4220 5 1", None, True),
    ("u5-v200-s2", "gen_ksat 200 4220 5 2", None, True),
    ("u7-v60-s1", "gen_ksat 60 5260 7 1", None, True),
    ("u7-v90-s2", "gen_ksat 90 7900 7 2", None, True),
    ("r5-v100-s1", "gen_ksat 100 500 3 1", False, True),
    ("r5-v150-s1", "gen_ksat 150 750 3 1", False, True),
    ("r5-v200-s1", "gen_ksat 200 1000 3 1", False, True),
]
# The real files without a model; the uniform random families.
REAL_UNSAT = {"uuf50-01", "hole6", "dubois20"}
REAL_RANDOM = {"uf", "lran", "sat09-random", "uuf"}

WALKS = ["cc", "prob", "cdcl", "auto"]


def instances():
    """(name, path, has a model: True, False or None for unknown, random)."""
    os.makedirs(WORK, exist_ok=True)
    rows = []
    for family in sorted(os.listdir(REAL)):
        for f in sorted(os.listdir(os.path.join(REAL, family))):
            if f.endswith(".cnf"):
                name = f[:-4]
                rows.append((name, os.path.join(REAL, family, f), name not in REAL_UNSAT,
                             family in REAL_RANDOM))
    for name, command, model, random in GENERATED:
        path = os.path.join(WORK, name + ".cnf")
        if not os.path.exists(path):
            words = command.split()
            with open(path + ".part", "w") as out:
                subprocess.run([os.path.join(GEN, words[0])] + words[1:], stdout=out, check=True)
            os.rename(path + ".part", path)
        rows.append((name, path, model, random))
    return rows


def timed(args, path, model, cap, cores=None):
    """Wall seconds to a checked answer, None when it hit the cap or gave
    none, or a string that says what is wrong."""
    command = (["taskset", "-c", cores] if cores else []) + args
    start = time.monotonic()
    try:
        run = subprocess.run(command, capture_output=True, text=True, timeout=cap)
    except subprocess.TimeoutExpired:
        return None
    seconds = time.monotonic() - start
    out = run.stdout
    if "s SATISFIABLE\n" in out:
        body = out[out.index("s SATISFIABLE\n"):]
        check = subprocess.run([CHECK, path], input=body, capture_output=True, text=True)
        if check.returncode != 0 or model is False:
            return "FAIL: a model that does not hold: " + " ".join(args)
        return seconds
    if "s UNSATISFIABLE\n" in out:
        if model:
            return "FAIL: no model claimed on a file with one: " + " ".join(args)
        return seconds
    if run.returncode not in (0,):
        return "FAIL: status %d: %s" % (run.returncode, " ".join(args))
    return None


def median(times):
    values = [float("inf") if t is None else t for t in times]
    return statistics.median(values)


def shown(t):
    return ">%g" % CAP if t == float("inf") else "%.3f" % t


def single_part(rows):
    cores = queue.Queue()
    for c in CORES:
        cores.put(c)

    def one(job):
        name, path, model, walk, seed = job
        core = cores.get()
        try:
            return job, timed([SOLVER, "--walk=" + walk, path, str(seed)], path, model, CAP, core)
        finally:
            cores.put(core)

    jobs = [(n, p, m, w, s) for n, p, m, _ in rows for w in WALKS for s in range(1, SEEDS + 1)]
    results = {}
    with concurrent.futures.ThreadPoolExecutor(len(CORES)) as pool:
        for job, t in pool.map(one, jobs):
            results[(job[0], job[3], job[4])] = t
    failures = [t for t in results.values() if isinstance(t, str)]
    print("== single runs: median wall time over seeds 1..%d, cap %g s, one core each" %
          (SEEDS, CAP))
    print("%-34s %8s %8s %8s %8s %6s" % ("file", "cc", "prob", "cdcl", "auto", "ratio"))
    within3 = within2 = counted = 0
    misses, unsat_missed = [], []
    best_sum = auto_sum = 0.0
    medians = {}
    for name, path, model, random in rows:
        m = {w: median([results[(name, w, s)] for s in range(1, SEEDS + 1)
                        if not isinstance(results[(name, w, s)], str)] or [None])
             for w in WALKS}
        medians[name] = m
        best = min(m["cc"], m["prob"], m["cdcl"])
        ratio = m["auto"] / best if best not in (0, float("inf")) else float("nan")
        mark = ""
        if best != float("inf"):
            counted += 1
            ok3 = m["auto"] <= 3.0 * best + 0.02
            ok2 = m["auto"] <= 2.0 * best + 0.02
            within3 += ok3
            within2 += ok2
            best_sum += best
            auto_sum += min(m["auto"], CAP)
            if not ok3:
                misses.append(name)
                mark = "  > 3x + 20 ms"
        if model is False and m["auto"] == float("inf"):
            unsat_missed.append(name)
        print("%-34s %8s %8s %8s %8s %6.2f%s" % (name[:34], shown(m["cc"]), shown(m["prob"]),
                                               shown(m["cdcl"]), shown(m["auto"]), ratio, mark))
    unsat = [n for n, _, model, _ in rows if model is False]
    print()
    print("target: auto within 3.0 x + 20 ms of the fastest on every file: %d of %d%s" %
          (within3, counted, "" if not misses else " (not: %s)" % ", ".join(misses)))
    print("target: within 2.0 x + 20 ms on most: %d of %d" % (within2, counted))
    print("target: every file without a model answered: %d of %d%s" %
          (len(unsat) - len(unsat_missed), len(unsat),
           "" if not unsat_missed else " (not: %s)" % ", ".join(unsat_missed)))
    print("sum of medians (capped at %g s): auto %.2f s, the fastest per file %.2f s, cc %.2f s" %
          (CAP, auto_sum, best_sum,
           sum(min(m["cc"], CAP) for n, m in medians.items()
               if min(m["cc"], m["prob"], m["cdcl"]) != float("inf"))))
    for f in failures:
        print(f)
    return medians, bool(failures)


def mode_part(rows, single):
    lists = [("default", []), ("walks", ["--walk=cc,prob:restarts,prob:norestarts"])]
    print("== the parallel mode, 8 workers on cores %s, median over %d repetitions, cap %g s" %
          (MODE_CORES, REPS, CAP))
    print("%-34s %10s %10s" % ("file", "default", "walks"))
    failures = []
    missed = []
    random_default = random_walks = 0.0
    worst_random = (0.0, "")
    for name, path, model, random in rows:
        m = {}
        for label, args in lists:
            times = []
            for r in range(REPS):
                seeds = "--seeds=%d..%d" % (r * 1000 + 1, r * 1000 + 999)
                t = timed([SOLVER, "-j", "8", seeds] + args + [path], path, model, CAP, MODE_CORES)
                if isinstance(t, str):
                    failures.append(t)
                    t = None
                times.append(t)
            m[label] = median(times)
        solved_alone = single and min(single[name][w] for w in WALKS[:3]) != float("inf")
        if solved_alone and m["default"] == float("inf"):
            missed.append(name)
        if random and m["walks"] != float("inf"):
            random_default += min(m["default"], CAP)
            random_walks += m["walks"]
            r = m["default"] / m["walks"] if m["walks"] > 0 else 0
            if r > worst_random[0]:
                worst_random = (r, name)
        print("%-34s %10s %10s" % (name[:34], shown(m["default"]), shown(m["walks"])))
    print()
    print("target: the default list solves every file that a single member solves: %s" %
          ("yes" if not missed else "no, not " + ", ".join(missed)))
    if random_walks > 0:
        print("target: on the uniform random files within 1.3 x of the walks alone: sum of "
              "medians %.3f s against %.3f s, %.2f x (the most on one file %.2f x, %s)" %
              (random_default, random_walks, random_default / random_walks, worst_random[0],
               worst_random[1]))
    for f in failures:
        print(f)
    return bool(failures)


def peak_and_time(solver, args):
    """Median peak resident KB (GNU time's %M, of the solver's own process)
    and wall seconds of RUNS runs."""
    peaks, times = [], []
    for _ in range(RUNS):
        start = time.monotonic()
        run = subprocess.run(["/usr/bin/time", "-f", "%M", solver] + args,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        times.append(time.monotonic() - start)
        peaks.append(int(run.stderr.split()[-1]))
    return statistics.median(peaks), statistics.median(times)


def small_part():
    example = os.path.join(REPO, "examples", "uf50-01.cnf")
    print("== %s under --walk=auto, median of %d runs" % (example, RUNS))
    rows = [("this build", SOLVER)]
    if BASE != "none" and os.path.exists(BASE):
        rows.append(("the build before", BASE))
    figures = {}
    for label, solver in rows:
        peak, seconds = peak_and_time(solver, ["--walk=auto", example, "1"])
        figures[label] = (peak, seconds)
        print("%-18s peak resident %6d KB, %.4f s" % (label, peak, seconds))
    if len(figures) == 2:
        (p1, t1), (p0, t0) = figures["this build"], figures["the build before"]
        print("target: the same peak and time as the build before: %+d KB, %+.4f s" %
              (p1 - p0, t1 - t0))


def main():
    for tool in ("solver", "check_model", "gen_colour", "gen_qwh", "gen_php", "gen_factor",
                 "gen_ksat", "gen_planted"):
        if not os.access(os.path.join(GEN, tool), os.X_OK):
            subprocess.run(["cmake", "-S", REPO, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release"],
                           stdout=subprocess.DEVNULL, check=True)
            subprocess.run(["cmake", "--build", BUILD, "-j4"], stdout=subprocess.DEVNULL, check=True)
            break
    rows = instances()
    failed = False
    single = None
    if "single" in PARTS:
        single, failed = single_part(rows)
        print()
    if "mode" in PARTS:
        failed = mode_part(rows, single) or failed
        print()
    if "small" in PARTS:
        small_part()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
