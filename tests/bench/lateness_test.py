"""bench/lateness.py in its quick mode, on its small files.

    lateness_test.py SOLVER GEN_PLANTED REPO

The script must run every case of its table twice against the build's
solver and print a row for each, with figures for the runs that the ending
stopped and a count of those that answered first.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

SOLVER, GEN_PLANTED, REPO = sys.argv[1], sys.argv[2], sys.argv[3]
SCRIPT = os.path.join(REPO, "bench", "lateness.py")
CORE = str(min(os.sched_getaffinity(0)))
CASES = ["hub cc", "hub prob", "hub -v SIGTERM", "restarts prob", "planted cc", "planted cdcl",
         "300 workers", "200 workers SIGTERM", "engine SIGTERM", "engine SIGINT"]
ENDINGS = {"hub -v SIGTERM": "SIGTERM at 0.3 s", "200 workers SIGTERM": "SIGTERM at 0.3 s",
           "engine SIGTERM": "SIGTERM to the engine at 0.3 s",
           "engine SIGINT": "SIGINT to the engine at 0.3 s"}
ENGINE_CASES = ("planted cdcl", "engine SIGTERM", "engine SIGINT")
HAS_ENGINE = os.access(os.path.join(os.path.dirname(SOLVER), "solver-cdcl"), os.X_OK)


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


class Quick(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def script(self, *args):
        return subprocess.run([sys.executable, SCRIPT, "--quick", "--solver", SOLVER,
                               "--gen-planted", GEN_PLANTED, "--work", self.tmp.name,
                               "--cpu", CORE] + list(args),
                              capture_output=True, text=True, timeout=120)

    def test_every_case_has_its_row(self):
        done = self.script()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        rows = {cells(line)[0]: cells(line) for line in done.stdout.splitlines()
                if line.startswith("| ") and not line.startswith("| case ")}
        self.assertEqual(sorted(rows), sorted(CASES))
        for name, (_, ending, solver, runs, low, median, high, answered, other,
                   over) in rows.items():
            with self.subTest(case=name):
                self.assertEqual(ending, ENDINGS.get(name, "-t 0.3"))
                if name in ENGINE_CASES and not HAS_ENGINE:
                    self.assertEqual(solver, "no engine beside the solver")
                    continue
                self.assertEqual((solver, runs, other, over), ("after", "2", "0", "0"))
                # The small planted file may be solved before its limit, in
                # either run, or in both: those runs give no figure.
                self.assertIn(answered, ("0", "1", "2") if name.startswith("planted") else ("0",))
                if answered == "2":
                    self.assertEqual((low, median, high), ("–", "–", "–"))
                else:
                    for figure in (low, median, high):
                        self.assertRegex(figure, r"^-?\d+\.\d{3}$")
                    self.assertLessEqual(float(low), float(high))
        self.assertEqual(rows["hub cc"][7], "0")

    def test_an_unknown_case_is_named(self):
        done = self.script("--cases", "hub cc,hub")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("no case hub;", done.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
