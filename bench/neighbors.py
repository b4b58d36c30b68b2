#!/usr/bin/env python3
"""The default walk with neighbour lists and without them, formula by formula.

    bench/neighbors.py [options] [BUILD_DIR]

After a flip the default walk meets the flipped variable's neighbours,
either from the prebuilt lists (var_neighbor, built by
build_neighbor_relation) or by walking the variable's clauses again; both
make the very same flips.  For every formula this script runs bench_run
(bench/bench.cc) with --neighbors=lists and with --neighbors=walk, in
alternating runs (lists, walk, lists, walk, ...) pinned with taskset, and
prints per formula:

  vars, clauses, lits  from bench_run (live clauses after unit propagation)
  long                 the longest live clause
  s/lit                sum of n(n - 1) over the live clauses of n literals,
                       per literal: the neighbours that a flip meets per
                       occurrence, repeats included
  nb/var               average list entries per variable (terminators not
                       counted)
  e/lit                list entries per literal (terminators counted), what
                       the lists cost against the clauses
  rep                  the neighbours the walk meets per list entry: sum of
                       n(n - 1) over the clauses of n literals, against the
                       list entries (terminators not counted); 1 when no two
                       clauses of a variable share another variable
  lists, walk          median flips/s of each variant (bench_run's figure:
                       flips over the time in local_search alone)
  ratio                median over the pairs of lists/walk flips/s, and its
                       range: above 1 the lists are faster
  MB                   the largest maximum resident size of each variant
  nb_ms                build_neighbor_relation alone, median, milliseconds
  start_ms             reading, unit propagation, the neighbour build and the
                       first try's init, median, milliseconds
  payback              flips after which the lists' faster flips have made
                       up for their longer start-up ("never" when they are
                       not faster)
  flips, tries         the budget of every run and the tries it took (after
                       a model bench_run starts a fresh try)
  rule                 what the solver's rule chooses today (L lists, W walk)

and then the rule that the figures suggest (see suggest() below) with what
its lists cost.  Every pair is checked to have made the same flips: the
same count, the same number of tries and the same final assignment
(bench_run's course hash); a mismatch stops the script.

Each formula's flip budget is its probe rate (one untimed run with lists,
which also brings the file into the page cache) times --seconds, the same
budget for both variants.  One formula runs on one core at a time, each
core of --cores working through the formulas in turn, one timed run per
core at a time.  The generated formulas are made once under --work.

Options (defaults in brackets):
  --cores LIST     cores to pin to, one run on each at a time [the last 3]
  --pairs N        pairs of runs per formula, at least 5 [5]
  --seconds S      search time per run the budget aims at [2]
  --seed S         bench_run's seed [1]
  --sets LIST      of planted, ksat, real, generated [all]
  --only NAMES     only these formulas (comma separated)
  --files PATHS    these files instead of the list (comma separated), each
                   named by its base name
  --big            also the largest files: planted 3-SAT of 2,000,000 and
                   4,000,000 variables, 4-SAT and 3-colouring of 1,000,000,
                   quasigroup completion of order 75
  --work DIR       where the generated formulas are kept
                   [/tmp/solver-bench/neighbors]
  --real DIR       the real-world files [REPO/../shared/bench/real]
  --json FILE      also write every run's figures there, as JSON
  --show FILES     run nothing: print the table and the rule of runs saved
                   with --json (comma separated; a formula in several files
                   is shown from the last)
BUILD_DIR defaults to REPO/build; it must hold bin/bench_run and the
generators.
"""

import argparse
import json
import os
import queue
import statistics
import subprocess
import sys
import threading
import time

from cores import last_cores

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name, set, generator and its arguments (None: a file of the real folder).
FORMULAS = [
    # Planted random 3-SAT at ratio 4.2.
    ("p10k", "planted", ["gen_planted", "10000", "42000", "--seed", "1"]),
    ("p30k", "planted", ["gen_planted", "30000", "126000", "--seed", "1"]),
    ("p100k", "planted", ["gen_planted", "100000", "420000", "--seed", "1"]),
    ("p300k", "planted", ["gen_planted", "300000", "1260000", "--seed", "1"]),
    ("p1m", "planted", ["gen_planted", "1000000", "4200000", "--seed", "1"]),
    ("p2m", "big", ["gen_planted", "2000000", "8400000", "--seed", "1"]),
    ("p4m", "big", ["gen_planted", "4000000", "16800000", "--seed", "1"]),
    # Uniform random 4-SAT at ratio 9.5, 5-SAT at ratio 20 and 7-SAT at
    # ratio 85, just below their thresholds (9.9, 21.1 and 87.8).
    ("k4-v100k", "ksat", ["gen_ksat", "100000", "950000", "4", "1"]),
    ("k4-v1m", "big", ["gen_ksat", "1000000", "9500000", "4", "1"]),
    ("k5-v200", "ksat", ["gen_ksat", "200", "4000", "5", "1"]),
    ("k5-v10k", "ksat", ["gen_ksat", "10000", "200000", "5", "1"]),
    ("k5-v100k", "ksat", ["gen_ksat", "100000", "2000000", "5", "1"]),
    ("k5-v500k", "ksat", ["gen_ksat", "500000", "10000000", "5", "1"]),
    ("k7-v90", "ksat", ["gen_ksat", "90", "7650", "7", "1"]),
    ("k7-v1k", "ksat", ["gen_ksat", "1000", "85000", "7", "1"]),
    ("k7-v10k", "ksat", ["gen_ksat", "10000", "850000", "7", "1"]),
    ("k7-v100k", "ksat", ["gen_ksat", "100000", "8500000", "7", "1"]),
    # The structured and colouring files of the real folder.
    ("flat200-5", "real", None),
    ("bw_large.c", "real", None),
    ("qg2-07", "real", None),
    ("ais12", "real", None),
    ("logistics.a", "real", None),
    ("3blocks", "real", None),
    # Generated colouring, quasigroups with holes and factoring: the sizes
    # of bench/families.sh and bench/cdcl.sh, and larger ones.
    ("colour3-v600", "generated", ["gen_colour", "600", "3", "1410", "1"]),
    ("colour5-v200", "generated", ["gen_colour", "200", "5", "1360", "2"]),
    ("colour3-v100k", "generated", ["gen_colour", "100000", "3", "235000", "1"]),
    ("colour4-v300k", "generated", ["gen_colour", "300000", "4", "1320000", "1"]),
    ("colour3-v1m", "big", ["gen_colour", "1000000", "3", "2350000", "1"]),
    ("qwh30-h70", "generated", ["gen_qwh", "30", "630", "1"]),
    ("qwh60-h70", "generated", ["gen_qwh", "60", "2520", "1"]),
    ("qwh75-h70", "big", ["gen_qwh", "75", "3937", "1"]),
    ("factor12", "generated", ["gen_factor", "12", "12", "2"]),
    ("factor20", "generated", ["gen_factor", "20", "20", "1"]),
]

# The solver's rule today (walks/cc/neighbors.cc, walks/cc/tuning.h): walk when
# the formula has at least this many literals and no longer clause, or when
# the lists would pass WALK_ENTRIES_PER_LITERAL entries per literal and
# WALK_ENTRIES_FLOOR.
NEIGHBOR_WALK_MIN = 4 << 20
NEIGHBOR_WALK_LONGEST = 3
WALK_ENTRIES_PER_LITERAL = 16
WALK_ENTRIES_FLOOR = 4 << 20

# A ratio within this much of 1 is taken as a tie: the pairs of one formula
# spread by several percent on a shared machine.
TIE = 0.03


def fail(message):
    sys.exit("neighbors.py: " + message)


def parse_line(line):
    figures = {}
    for item in line.split():
        key, _, value = item.partition("=")
        figures[key] = value
    for key in ("flips_per_s", "search_s", "read_build_s", "init_s",
                "neighbors_s", "maxrss_mb", "literals", "slot_entries"):
        figures[key] = float(figures[key])
    for key in ("vars", "clauses", "flips", "tries", "walk", "longest",
                "neighbor_entries", "live_vars"):
        figures[key] = int(figures[key])
    return figures


def bench_run(program, core, mode, path, seed, flips):
    args = ["taskset", "-c", str(core), program, "--neighbors=" + mode, path,
            str(seed), str(flips)]
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0 or "flips_per_s=" not in done.stdout:
        fail("%s failed (%d): %s" % (" ".join(args), done.returncode,
                                     done.stderr.strip()))
    figures = parse_line(done.stdout.strip().splitlines()[-1])
    want = 1 if mode == "walk" else 0
    if figures["walk"] != want:
        fail("%s: --neighbors=%s gave walk=%d" % (path, mode, figures["walk"]))
    return figures


def make_formulas(selected, build, work, real):
    paths = {}
    os.makedirs(work, exist_ok=True)
    for name, _, generator in selected:
        if generator is None:
            found = None
            for folder, _, files in os.walk(real):
                if name + ".cnf" in files:
                    found = os.path.join(folder, name + ".cnf")
            if not found:
                fail("no %s.cnf under %s" % (name, real))
            paths[name] = found
            continue
        path = os.path.join(work, name + ".cnf")
        if not os.path.exists(path):
            program = os.path.join(build, "bin", generator[0])
            partial = path + ".part"
            with open(partial, "w") as out:
                done = subprocess.run([program] + generator[1:], stdout=out,
                                      stderr=subprocess.PIPE, text=True)
            if done.returncode != 0:
                os.unlink(partial)
                fail("%s failed: %s" % (" ".join(generator), done.stderr.strip()))
            os.replace(partial, path)
        paths[name] = path
    return paths


def measure(name, path, core, options, program):
    """The probe and the alternating pairs of one formula on one core."""
    probe = bench_run(program, core, "lists", path, options.seed, 200000)
    rate = probe["flips_per_s"] or 1e6
    flips = int(min(max(rate * options.seconds, 200000), 2e9))
    flips = int(float("%.2g" % flips))
    runs = {"lists": [], "walk": []}
    for _ in range(options.pairs):
        for mode in ("lists", "walk"):
            runs[mode].append(bench_run(program, core, mode, path,
                                        options.seed, flips))
        # Each run against the first: the same flips both ways, and the
        # same again in every pair.
        first = runs["lists"][0]
        same = ("flips", "tries", "course", "solved")
        for run in (runs["lists"][-1], runs["walk"][-1]):
            if any(run[k] != first[k] for k in same):
                fail("%s: the two ways made different runs: %s against %s" %
                     (name, {k: first[k] for k in same}, {k: run[k] for k in same}))
    return {"name": name, "path": path, "core": core, "budget": flips,
            "runs": runs}


def summary(result):
    lists, walk = result["runs"]["lists"], result["runs"]["walk"]
    first = lists[0]
    ratios = sorted(a["flips_per_s"] / b["flips_per_s"] for a, b in zip(lists, walk))
    live = max(first["live_vars"], 1)
    entries = first["neighbor_entries"]
    literals = first["literals"]
    # What the solver's own rule gives this formula.
    if literals >= NEIGHBOR_WALK_MIN and first["longest"] <= NEIGHBOR_WALK_LONGEST:
        today = "W"
    elif ((first["longest"] > 5 or
           (first["longest"] - 1) * literals + first["vars"] + 1 > 0xffffffff) and
          entries > WALK_ENTRIES_PER_LITERAL * literals + WALK_ENTRIES_FLOOR +
          first["vars"] + 1):
        # Built variable by variable, given up past the limit.
        today = "W"
    else:
        today = "L"
    med = statistics.median
    return {
        "name": result["name"], "vars": first["vars"], "clauses": first["clauses"],
        "literals": literals, "longest": first["longest"],
        "neighbours": (entries - live) / live,
        "entries_per_literal": entries / max(literals, 1),
        "repeats": first["slot_entries"] / max(entries - live, 1),
        "slot_entries": first["slot_entries"],
        "list_mb": entries * 4 / 2**20,
        "flips": first["flips"], "tries": first["tries"],
        "lists": med(r["flips_per_s"] for r in lists),
        "walk": med(r["flips_per_s"] for r in walk),
        "ratio": med(ratios), "ratio_min": ratios[0], "ratio_max": ratios[-1],
        "mb_lists": max(r["maxrss_mb"] for r in lists),
        "mb_walk": max(r["maxrss_mb"] for r in walk),
        "nb_ms_lists": 1000 * med(r["neighbors_s"] for r in lists),
        "nb_ms_walk": 1000 * med(r["neighbors_s"] for r in walk),
        "start_ms_lists": 1000 * med(r["read_build_s"] + r["init_s"] for r in lists),
        "start_ms_walk": 1000 * med(r["read_build_s"] + r["init_s"] for r in walk),
        "today": today,
    }


def rate(x):
    return "%.2fM" % (x / 1e6) if x >= 1e5 else "%.0fk" % (x / 1e3)


def count(x):
    for unit, size in (("M", 1e6), ("k", 1e3)):
        if x >= size:
            return ("%.1f%s" % (x / size, unit)).replace(".0" + unit, unit)
    return "%d" % x


def table(rows):
    head = ("formula", "vars", "clauses", "lits", "long", "s/lit", "nb/var",
            "e/lit", "rep",
            "lists", "walk", "ratio (range)", "MB lists", "MB walk",
            "nb_ms L", "nb_ms W", "start_ms L", "start_ms W", "payback",
            "flips", "tries", "rule")
    lines = [head]
    for s in rows:
        lines.append((
            s["name"], count(s["vars"]), count(s["clauses"]), count(s["literals"]),
            str(s["longest"]), "%.2f" % density(s), "%.1f" % s["neighbours"],
            "%.2f" % s["entries_per_literal"], "%.2f" % s["repeats"],
            rate(s["lists"]), rate(s["walk"]),
            "%.3f (%.3f-%.3f)" % (s["ratio"], s["ratio_min"], s["ratio_max"]),
            "%.0f" % s["mb_lists"], "%.0f" % s["mb_walk"],
            "%.1f" % s["nb_ms_lists"], "%.1f" % s["nb_ms_walk"],
            "%.0f" % s["start_ms_lists"], "%.0f" % s["start_ms_walk"],
            flips_text(payback(s)),
            count(s["flips"]), str(s["tries"]), s["today"]))
    widths = [max(len(line[i]) for line in lines) for i in range(len(head))]
    out = []
    for k, line in enumerate(lines):
        out.append("  ".join(cell.ljust(w) if i == 0 else cell.rjust(w)
                             for i, (cell, w) in enumerate(zip(line, widths))))
        if k == 0:
            out.append("-" * len(out[0]))
    return "\n".join(out)


def payback(s):
    """Flips after which the faster flips have made up for the longer start.

    From the median ratio r and the lists' median rate R: a flip with lists
    saves (r - 1) / R seconds.  The start-up, not the build alone, since the
    lists' memory also makes the first try's pages slower to come.
    """
    extra = max(s["start_ms_lists"] - s["start_ms_walk"], 0) / 1000
    if s["ratio"] <= 1:
        return float("inf") if extra > 0 else 0
    return extra * s["lists"] / (s["ratio"] - 1)


def flips_text(x):
    return count(x) if x < float("inf") else "never"


def density(s):
    """Sum of n(n - 1) over the live clauses per literal: the neighbours a
    flip meets per occurrence, which the build can count in its first pass
    (2 for 3-SAT, 3 for 4-SAT; below 2 where most clauses are binary)."""
    return s["slot_entries"] / max(s["literals"], 1)


def suggest(rows):
    """The rule on cheap build-time figures that the runs support best.

    A formula votes for lists when its median ratio is above 1 + TIE, for
    the walk when below 1 - TIE; a tie goes to the walk, which saves the
    memory and the start-up.  Candidates, of the shape of today's rule: walk
    when the live clauses hold at least L literals and none is longer than K
    (L infinite: never walk).  Of the candidates that misjudge the fewest
    formulas, the one whose lists cost the least memory is taken.  (The
    neighbours per literal, density(), would not do for K: quasigroups meet
    fewer per literal than 3-SAT, but each about twice over, and gain from
    the lists where 3-SAT of the same size does not.)
    """
    want = {}
    for s in rows:
        if s["ratio"] > 1 + TIE:
            want[s["name"]] = True
        elif s["ratio"] < 1 - TIE:
            want[s["name"]] = False
    # Never walking comes first, so that it wins a draw.
    cuts = [float("inf")] + sorted({s["literals"] for s in rows})
    longest = sorted({s["longest"] for s in rows})
    best = None
    for cut in cuts:
        for k in longest:
            wrong, mb = [], 0.0
            for s in rows:
                build = not (s["literals"] >= cut and s["longest"] <= k)
                mb += s["list_mb"] if build else 0
                if s["name"] in want and want[s["name"]] != build:
                    wrong.append(s["name"])
            key = (len(wrong), mb)
            if best is None or key < best[0]:
                best = (key, cut, k, wrong)
            if cut == float("inf"):
                break
    _, cut, k, wrong = best
    walks = lambda s: s["literals"] >= cut and s["longest"] <= k
    text = []
    if cut == float("inf"):
        text.append("suggested rule: build the lists on every formula "
                    "(the walk was faster on none)")
    else:
        cut = min(s["literals"] for s in rows if walks(s))
        text.append("suggested rule: walk when the live clauses hold at least "
                    "%s literals and none is longer than %d; lists otherwise"
                    % (count(cut), k))
        # Any threshold above the largest such formula that keeps its lists
        # judges the same.
        below = [s["literals"] for s in rows
                 if s["longest"] <= k and s["literals"] < cut]
        if below:
            text.append("  (any threshold above %s, the largest such formula "
                        "with lists, up to %s, the smallest that walks, judges "
                        "these formulas alike)" % (count(max(below)), count(cut)))
    text.append("  today: walk from {:,} literals with no clause longer than %d, "
                "or when the lists pass %d entries per literal".format(NEIGHBOR_WALK_MIN)
                % (NEIGHBOR_WALK_LONGEST, WALK_ENTRIES_PER_LITERAL))
    text.append("  lists faster by more than %.0f%%: %s" % (
        100 * TIE, ", ".join(n for n, w in want.items() if w) or "none"))
    text.append("  walk faster: %s" % (
        ", ".join(n for n, w in want.items() if not w) or "none"))
    text.append("  ties: %s" % (
        ", ".join(s["name"] for s in rows if s["name"] not in want) or "none"))
    text.append("  misjudged by the rule: %s" % (", ".join(wrong) or "none"))
    today_wrong = [s["name"] for s in rows
                   if s["name"] in want and want[s["name"]] != (s["today"] == "L")]
    text.append("  misjudged by today's rule: %s" % (", ".join(today_wrong) or "none"))
    built = [s for s in rows if not walks(s)]
    if built:
        worst = max(built, key=lambda s: s["mb_lists"] / s["mb_walk"])
        slow = max(built, key=lambda s: s["nb_ms_lists"])
        late = max(built, key=payback)
        text.append("  what its lists cost: at most %.2f times the memory (%s, "
                    "%.0f against %.0f MB); the longest build %.0f ms (%s); paid "
                    "back by the faster flips after %s flips at the latest (%s)"
                    % (worst["mb_lists"] / worst["mb_walk"], worst["name"],
                       worst["mb_lists"], worst["mb_walk"], slow["nb_ms_lists"],
                       slow["name"], flips_text(payback(late)), late["name"]))
    return "\n".join(text)


def show(results):
    rows = [summary(r) for r in results]
    print(table(rows))
    print()
    print(suggest(rows))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(REPO, "build"))
    parser.add_argument("--cores", default=last_cores(3))
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--sets", default="planted,ksat,real,generated")
    parser.add_argument("--only", default="")
    parser.add_argument("--files", default="")
    parser.add_argument("--big", action="store_true")
    parser.add_argument("--work", default="/tmp/solver-bench/neighbors")
    parser.add_argument("--real", default="")
    parser.add_argument("--json", default="")
    parser.add_argument("--show", default="")
    options = parser.parse_args()
    if options.show:
        saved = {}
        for path in options.show.split(","):
            with open(path) as f:
                for r in json.load(f):
                    saved[r["name"]] = r
        show(list(saved.values()))
        return
    if options.pairs < 5:
        fail("--pairs must be at least 5")
    cores = [int(c) for c in options.cores.split(",") if c]
    real = options.real
    if not real:
        for up in ("..", os.path.join("..", "..")):
            real = os.path.join(REPO, up, "shared", "bench", "real")
            if os.path.isdir(real):
                break
    program = os.path.join(options.build, "bin", "bench_run")
    if not os.access(program, os.X_OK):
        fail("no bench_run in %s/bin" % options.build)

    sets = set(options.sets.split(","))
    if options.big:
        sets.add("big")
    only = set(n for n in options.only.split(",") if n)
    selected = [f for f in FORMULAS
                if (f[0] in only if only else f[1] in sets)]
    if only - set(f[0] for f in selected):
        fail("unknown formulas: %s" % ", ".join(sorted(only - set(f[0] for f in selected))))
    if options.files:
        paths = {}
        for path in options.files.split(","):
            name = os.path.basename(path).rsplit(".cnf", 1)[0]
            if not os.path.isfile(path):
                fail("no file %s" % path)
            paths[name] = path
        selected = [(name, "files", None) for name in paths]
    else:
        paths = make_formulas(selected, options.build, options.work, real)

    print("load before: %s" % open("/proc/loadavg").read().strip(), flush=True)
    started = time.monotonic()
    # The largest formulas first, so that the cores finish together.
    work = queue.Queue()
    for name, _, _ in sorted(selected, key=lambda f: -os.path.getsize(paths[f[0]])):
        work.put(name)
    results, errors = {}, []

    def worker(core):
        while not errors:
            try:
                name = work.get_nowait()
            except queue.Empty:
                return
            try:
                results[name] = measure(name, paths[name], core, options, program)
                s = summary(results[name])
                print("  %-14s core %d  ratio %.3f (%.3f-%.3f)  %.0f s" %
                      (name, core, s["ratio"], s["ratio_min"], s["ratio_max"],
                       time.monotonic() - started), flush=True)
            except SystemExit as e:
                errors.append(str(e))
                return

    threads = [threading.Thread(target=worker, args=(c,)) for c in cores]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        sys.exit(errors[0])
    print("load after: %s  (%.0f s)" % (open("/proc/loadavg").read().strip(),
                                        time.monotonic() - started))
    if options.json:
        with open(options.json, "w") as out:
            json.dump([results[f[0]] for f in selected], out, indent=1)
    print()
    show([results[f[0]] for f in selected])


if __name__ == "__main__":
    main()
