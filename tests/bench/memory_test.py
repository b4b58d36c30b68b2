"""bench/memory.py in its quick mode, on a small planted file.

    memory_test.py SOLVER GEN_PLANTED REPO

The script must run every row against the build's solver, print the table
with its figures and every target line, keep its raw results, and print
the same again from them with --show.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

SOLVER, GEN_PLANTED, REPO = sys.argv[1], sys.argv[2], sys.argv[3]
SCRIPT = os.path.join(REPO, "bench", "memory.py")
BUILD = os.path.dirname(os.path.dirname(os.path.abspath(SOLVER)))
CORE = str(min(os.sched_getaffinity(0)))


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


class Quick(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.cnf = os.path.join(cls.tmp.name, "planted.cnf")
        subprocess.run([GEN_PLANTED, "30000", "126000", "--seed", "1", "-o", cls.cnf],
                       check=True, stdout=subprocess.DEVNULL)
        cls.json = os.path.join(cls.tmp.name, "memory.json")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def script(self, *args):
        return subprocess.run([sys.executable, SCRIPT] + list(args),
                              capture_output=True, text=True, timeout=120)

    def test_rows_targets_and_show(self):
        done = self.script("--quick", "--file", self.cnf, "--build", BUILD, "--core", CORE,
                           "--cores", CORE, "--cap", "20", "--json", self.json)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        rows = {cells(line)[1]: cells(line) for line in done.stdout.splitlines()
                if line.startswith("| quick |")}
        self.assertEqual(set(rows), {"cc", "prob", "yalsat", "probSAT", "walks -j 8",
                                     "default list -j 8", "palsat -t 8"})
        for label in ("cc", "prob", "walks -j 8", "default list -j 8"):
            with self.subTest(row=label):
                _, _, memory, mb, engine, model, start = rows[label]
                self.assertEqual(memory, "summed Pss" if "-j" in label else "peak RSS")
                self.assertGreater(float(mb), 1)
                self.assertRegex(model, r"^\d+\.\d\d$")  # answered, not capped
                # The start-up of the single run and of the 8 walk workers only.
                self.assertEqual(start != "–", label in ("cc", "walks -j 8"))
        targets = [line for line in done.stdout.splitlines() if line.startswith("target:")]
        self.assertEqual(len(targets), 4, done.stdout)
        for line in targets:
            self.assertRegex(line, r"goal at most .*, measured \d.*, (met|not met)$")

        with open(self.json) as f:
            saved = json.load(f)
        runs = {r["row"]: r for r in saved["runs"]}
        # The workers are counted, not the parent alone.
        self.assertGreater(runs["walks8"]["processes"], 1)
        self.assertEqual(runs["walks8"]["argv"][0], SOLVER)

        shown = self.script("--show", self.json)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        table = done.stdout[done.stdout.index("| file |"):]
        self.assertEqual(shown.stdout, table)

    def test_quick_needs_a_file(self):
        done = self.script("--quick", "--build", BUILD)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("--quick needs --file", done.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
