"""bench_run's --neighbors switch and bench/neighbors.py on top of it.

    neighbors_test.py BENCH_RUN REPO

The switch must change only how the flip meets the neighbours: with lists
and with the walk, bench_run must report the very same run.  The script
must measure both ways, print its table and rule, and stop when the two
ways disagree.
"""
import os
import random
import stat
import subprocess
import sys
import tempfile
import unittest

BENCH_RUN, REPO = sys.argv[1], sys.argv[2]
SCRIPT = os.path.join(REPO, "bench", "neighbors.py")
DATA = os.path.join(REPO, "tests", "data", "real")
CORE = str(min(os.sched_getaffinity(0)))


def figures(line):
    return dict(item.split("=", 1) for item in line.split())


def random_ksat(path, variables, clauses, k, seed, units=()):
    rng = random.Random(seed)
    with open(path, "w") as out:
        out.write("p cnf %d %d\n" % (variables, clauses + len(units)))
        for _ in range(clauses):
            picked = rng.sample(range(1, variables + 1), k)
            out.write(" ".join(str(v if rng.random() < 0.5 else -v) for v in picked))
            out.write(" 0\n")
        for lit in units:
            out.write("%d 0\n" % lit)


def clause_figures(path):
    """Literals and the longest clause, read from the file itself."""
    literals = longest = 0
    with open(path) as text:
        for line in text:
            if line[:1] in ("c", "p", "%") or not line.strip():
                continue
            n = len(line.split()) - 1
            literals += n
            longest = max(longest, n)
    return literals, longest


class Switch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.k7 = os.path.join(cls.tmp.name, "k7.cnf")
        random_ksat(cls.k7, 80, 6000, 7, 1)
        cls.units = os.path.join(cls.tmp.name, "units.cnf")
        random_ksat(cls.units, 300, 1200, 3, 2, units=(5, -17, 40))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_bench(self, *args):
        done = subprocess.run([BENCH_RUN] + list(args), capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return figures(done.stdout.strip())

    def test_lists_and_walk_make_the_same_run(self):
        cases = [
            (os.path.join(DATA, "uf250-01.cnf"), "200000"),  # 3-SAT, solved
            (self.k7, "100000"),                               # long clauses
            (self.units, "100000"),                            # fixed variables
        ]
        same = ("flips", "tries", "solved", "course", "literals", "longest",
                "live_vars")
        for path, flips in cases:
            with self.subTest(path=os.path.basename(path)):
                lists = self.run_bench("--neighbors=lists", path, "1", flips)
                walk = self.run_bench("--neighbors=walk", path, "1", flips)
                rule = self.run_bench("--neighbors=rule", path, "1", flips)
                plain = self.run_bench(path, "1", flips)
                self.assertEqual((lists["walk"], walk["walk"]), ("0", "1"))
                # Small formulas get lists by the rule, and no switch is the rule.
                self.assertEqual((rule["walk"], plain["walk"]), ("0", "0"))
                for other in (walk, rule, plain):
                    self.assertEqual({k: lists[k] for k in same},
                                     {k: other[k] for k in same})
                self.assertEqual(walk["neighbor_entries"], "0")
                entries, live = int(lists["neighbor_entries"]), int(lists["live_vars"])
                self.assertGreater(entries, live)
                self.assertLessEqual(entries, float(lists["slot_entries"]) + live)
                # Another seed takes another course, so the hash tells courses apart.
                other_seed = self.run_bench("--neighbors=walk", path, "2", flips)
                self.assertNotEqual(other_seed["course"], walk["course"])

    def test_figures_of_the_formula(self):
        lists = self.run_bench("--neighbors=lists", self.k7, "1", "1000")
        self.assertEqual((int(lists["literals"]), int(lists["longest"])),
                         clause_figures(self.k7))
        self.assertEqual(float(lists["slot_entries"]), 6000 * 7 * 6)
        # 80 variables in 6000 clauses of 7: every list holds all 79 others.
        self.assertEqual(int(lists["neighbor_entries"]), 80 * 79)
        units = self.run_bench("--neighbors=lists", self.units, "1", "1000")
        self.assertLess(int(units["live_vars"]), 300)

    def test_bad_switch(self):
        for args in (["--neighbors=sometimes", self.k7, "1", "10"],
                     ["--neighbors=walk", self.k7, "1"]):
            with self.subTest(args=args):
                done = subprocess.run([BENCH_RUN] + args, capture_output=True, text=True)
                self.assertEqual(done.returncode, 2)
                self.assertIn("usage:", done.stderr)


class Script(unittest.TestCase):
    def script(self, build, *args):
        return subprocess.run(
            [sys.executable, SCRIPT, build, "--cores", CORE, "--seconds", "0.02"]
            + list(args), capture_output=True, text=True, timeout=100)

    def test_table_and_rule(self):
        build = os.path.dirname(os.path.dirname(os.path.abspath(BENCH_RUN)))
        files = [os.path.join(DATA, "uf250-01.cnf"), os.path.join(DATA, "qg3-08.cnf")]
        done = self.script(build, "--files", ",".join(files))
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = {line.split()[0]: line.split() for line in done.stdout.splitlines()
                if line.split()[:1] in (["uf250-01"], ["qg3-08"])
                and "ratio" not in line}
        self.assertEqual(set(rows), {"uf250-01", "qg3-08"})
        self.assertEqual(rows["uf250-01"][1:5], ["250", "1.1k", "3.2k", "3"])
        self.assertIn("suggested rule:", done.stdout)
        self.assertIn("misjudged by the rule:", done.stdout)

    def test_stops_when_the_ways_disagree(self):
        with tempfile.TemporaryDirectory() as build:
            os.mkdir(os.path.join(build, "bin"))
            fake = os.path.join(build, "bin", "bench_run")
            # A bench_run whose walk ends elsewhere than its lists.
            with open(fake, "w") as out:
                out.write("#!/bin/sh\n"
                          "case $1 in --neighbors=walk) w=1 c=2;; *) w=0 c=1;; esac\n"
                          "echo vars=1 clauses=1 read_build_s=0 init_s=0 flips=$4 "
                          "tries=1 search_s=1 flips_per_s=$4 solved=0 maxrss_mb=1 "
                          "neighbors_s=0 walk=$w literals=1 longest=1 slot_entries=0 "
                          "neighbor_entries=0 live_vars=1 course=$c\n")
            os.chmod(fake, os.stat(fake).st_mode | stat.S_IXUSR)
            path = os.path.join(DATA, "uf20-01.cnf")
            done = self.script(build, "--files", path)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn("different runs", done.stderr)
            done = self.script(build, "--files", path, "--pairs", "4")
            self.assertNotEqual(done.returncode, 0)
            self.assertIn("at least 5", done.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
