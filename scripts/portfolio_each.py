# portfolio_each.py: the --each mode of solver-portfolio: every file of a
# list (or the CNF files of a folder) with all its seeds, one solver --jobs
# run each, on this machine one after another or with --slurm a task each,
# at once; then one tab-separated line per file.  The run directory holds,
# for file K of the list (from 0), the file ended.K: the header line
# "K STATUS KIND SECONDS NODE" and the run's output (as a Slurm task
# leaves it).  Every run gets -v, whose summary gives the flips.
import errno
import os
import re
import signal
import subprocess
import time

from portfolio_common import (
    SAT, SEED_LINE, UNSAT, Run, absolute, folder_files, lines_of, logical_cwd, make_dir,
    status_of)


class EachMode:
    """The --each mode's part of Portfolio: main runs it (run_each_slurm,
    run_each_here); a Slurm array goes through the Slurm mode's methods."""

    def tsv_line(self, file, path, ended):
        """The line of FILE from its ended file: FILE, STATUS (SATISFIABLE,
        UNSATISFIABLE, UNKNOWN, ERROR, or KILLED for a run that a signal
        ended), SEED and WALK of the answer, SECONDS, FLIPS of all its
        workers; '-' where there is nothing to say.  An ERROR is told first
        on a comment line, "c FILE: LINE" with the run's last line."""
        with open(ended, "rb") as f:
            lines = lines_of(f.read())
        header = lines[0].split() if lines else []
        header += [b""] * (4 - len(header))
        rc = int(header[1]) if header[1].isdigit() else 0
        stopped = header[2] == b"stopped"
        seconds = header[3]
        status = seed = named = walk = flips = None
        walks = 0
        last = b""
        for line in lines[1:]:
            m = re.fullmatch(rb"s (SATISFIABLE|UNSATISFIABLE|UNKNOWN)", line)
            if m:
                status = m.group(1)
            if SEED_LINE.fullmatch(line):
                fields = line.split()
                seed = fields[3]
                if len(fields) > 5 and fields[4] == b"walk":
                    named = fields[5].rstrip(b",")
            m = re.match(rb"c walk ([^ :]+): ", line)
            if m:
                walks += 1
                walk = m.group(1)
            if line.startswith(b"c summary: seeds begun "):
                fields = line.split()
                for i in range(len(fields) - 1):
                    if fields[i] == b"flips" and re.fullmatch(rb"[0-9]+,?", fields[i + 1]):
                        flips = fields[i + 1].rstrip(b",")
            last = line
        if named is not None:
            walk = named
        elif walks != 1:
            walk = None
        want = 0
        if status == b"SATISFIABLE" and self.competition:
            want = 10
        elif status == b"UNSATISFIABLE" and self.competition:
            want = 20
        out = b""
        # A task that its script stopped (at its time, say) has no answer.
        if stopped:
            status = b"UNKNOWN"
        elif 128 < rc <= 192:
            status = b"KILLED"
        elif status is None or rc != want:
            if status is not None:
                last = b"the solver exited with status %d after s %s" % (rc, status)
            elif not last:
                last = b"the solver exited with status %d" % rc
            if last.startswith(b"c "):
                last = last[2:]
            # The solver ran on the file's absolute path; the line names it
            # as the list does.
            last = last.replace(path, file)
            out += b"c " + file + b": " + last + b"\n"
            status = b"ERROR"
        if status not in (b"SATISFIABLE", b"UNSATISFIABLE"):
            seed = walk = None
        return out + b"\t".join([file, status, seed or b"-", walk or b"-", seconds or b"-",
                                 flips or b"-"]) + b"\n"

    def each_lines(self):
        """The list's lines and their absolute paths (relative ones are taken
        from the current directory), in each_files and tmp/files.  A folder
        as the list stands for its CNF files, in the order of their names."""
        if os.path.isdir(self.each):
            self.each_files = folder_files(self.each)
            if not self.each_files:
                self.fail("the folder %s holds no CNF file" % self.each)
        else:
            try:
                if not os.path.isfile(self.each):
                    raise OSError()
                with open(self.each, "rb") as f:
                    data = f.read()
            except OSError:
                self.fail("cannot read the file list %s" % self.each)
            self.each_files = lines_of(data)
        if not self.each_files:
            self.fail("the file list %s is empty" % self.each)
        if b"" in self.each_files:
            self.fail("the file list %s has an empty line" % self.each)
        cwd = os.fsencode(logical_cwd())
        self.each_paths = [l if l.startswith(b"/") else cwd + b"/" + l for l in self.each_files]
        try:
            with open(os.path.join(self.tmp, "files"), "wb") as f:
                f.write(b"".join(p + b"\n" for p in self.each_paths))
        except OSError:
            self.fail("cannot write a temporary file")

    def print_each(self, rundir):
        """The lines of every file, from the ended files of the run
        directory; a file without one was lost with its task, as noted."""
        out = os.path.join(self.tmp, "each.tsv")
        try:
            with open(out, "wb") as f:
                for i, file in enumerate(self.each_files):
                    ended = os.path.join(rundir, "ended.%d" % i)
                    if os.path.exists(ended):
                        f.write(self.tsv_line(file, self.each_paths[i], ended))
                    else:
                        f.write(file + b"\tKILLED\t-\t-\t-\t-\n")
        except OSError:
            self.fail("cannot write a temporary file")
        self.phase = "ended"
        self.kept_note()
        self.put(out)
        self.cleanup()
        self.exit(0)

    def each_command(self, jobs, path):
        """The solver's command for one file; -t is each file's own limit."""
        cmd = [self.solver, "--jobs", jobs, "--seeds", "%d..%d" % (self.first, self.last),
               "--verbose"] + self.run_opts
        if self.limit is not None:
            cmd.append("--time=" + self.limit)
        return cmd + ["--", path]

    def run_each_slurm(self):
        array = self.slurm_array()
        self.slurm_solver()
        self.each_lines()
        array.mode = "each"
        array.files = os.path.join(self.tmp, "files")
        self.slurm_start(array)
        self.kept_dir = array.rundir
        self.phase = "search"
        self.slurm_run(array, self.each_command("{cpus}", "{file}"))
        self.print_each(array.rundir)

    def run_each_here(self):
        """The same on this machine, one file after another, each with
        --jobs (default: every core); the run directory is in the temporary
        directory unless it is kept."""
        self.each_lines()
        self.kept_dir = None
        if self.keep:
            parent = self.rundir or "."
            try:
                rundir = make_dir(absolute(parent) if os.path.isdir(parent) else parent,
                                  "solver-portfolio.each.")
            except OSError:
                self.fail("cannot make a run directory in %s" % parent)
            self.kept_dir = rundir
        else:
            rundir = os.path.join(self.tmp, "each")
            try:
                os.mkdir(rundir)
            except OSError:
                self.fail("cannot make a temporary directory")
        self.phase = "search"
        node = os.uname().nodename.encode()
        for i, path in enumerate(self.each_paths):
            out = os.path.join(rundir, "out.%d" % i)
            t0 = time.monotonic()
            try:
                with open(out, "wb") as f:
                    proc = self.spawn(self.each_command(self.njobs or "0", os.fsdecode(path)),
                                      stdin=subprocess.DEVNULL, stdout=f,
                                      stderr=subprocess.DEVNULL, session=True)
            except OSError as e:
                proc = None
                rc = 127 if e.errno == errno.ENOENT else 126
            if proc is not None:
                self.tell_guard("run %d" % proc.pid)
                self.runs = [Run(proc=proc)]
                while not self.ended(proc):
                    self.wait()
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except OSError:
                    pass
                rc = status_of(proc.wait())
                self.tell_guard("gone %d" % proc.pid)
                self.runs = []
            ms = int((time.monotonic() - t0) * 1000)
            with open(out, "rb") as f:
                body = f.read()
            lines = lines_of(body)
            kind = b"none"
            if SAT in lines or UNSAT in lines:
                kind = b"answer"
            elif rc == 255:
                kind = b"error"
            try:
                with open(os.path.join(rundir, "ended.%d" % i), "wb") as f:
                    f.write(b"%d %d %s %d.%03d %s\n" % (i, rc, kind, ms // 1000, ms % 1000, node))
                    f.write(body)
                os.unlink(out)
            except OSError:
                self.fail("cannot write in %s" % rundir)
        self.print_each(rundir)
