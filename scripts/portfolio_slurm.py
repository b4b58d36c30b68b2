# portfolio_slurm.py: the Slurm mode of solver-portfolio (--slurm): one job
# array of slurm_array.py (the library beside the script, whose task script
# is slurm-array-task), each task of which runs solver --jobs=CPUS on seeds
# of its own; the library runs its commands and waits through the
# portfolio's own (slurm_runner, slurm_sleep), so that a signal is taken at
# once.  The --each mode submits its array through the same methods.
import os
import time

from portfolio_common import absolute, logical_cwd


class SlurmMode:
    """The Slurm mode's part of Portfolio: main runs it (run_slurm); every
    ending of the core ends the job array (end_slurm)."""

    def slurm_runner(self, argv, stdout=None, stderr=None, shield=False):
        return self.command(argv, stdout=stdout, stderr=stderr, shield=shield)

    def slurm_sleep(self, seconds):
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            self.wait(until)

    def slurm_array(self):
        """The job array with its settings, from the library beside the
        script."""
        lib = os.path.join(self.here, "slurm_array.py")
        if not (os.path.isfile(lib) and os.access(lib, os.R_OK)):
            self.fail("cannot read %s, the Slurm side of the portfolio" % lib)
        import importlib.util
        found = importlib.util.spec_from_file_location("slurm_array", lib)
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        self.SlurmError = module.SlurmError
        cpus = self.task_cpus
        # A task runs the walks of a list in turn on its workers: with fewer
        # CPUs than walks, a walk that never ends a seed (cdcl on a formula
        # without a model) would keep the others from ever running.
        if cpus is None and self.walk_count > 1:
            cpus = str(self.walk_count)
        limit = None
        if self.limit is not None and not self.each:
            # What is left of the portfolio's time: the tasks stop by
            # themselves then, should the portfolio be killed outright.
            limit = max(float(self.limit) - (time.monotonic() - self.started), 1e-6)
        # The library's timing may come from the environment (slurm_poll,
        # slurm_stale, slurm_grace), as the Slurm tests set it for their
        # small cluster.
        settings = {}
        env = os.environ
        for key in ("poll", "stale", "grace"):
            if env.get("slurm_" + key):
                settings[key] = env["slurm_" + key]
        return module.Array(
            tasks=self.tasks or 2, cpus=cpus, sbatch=self.sbatch_args,
            seeds="%d..%d" % (self.first, self.last), parent=self.rundir or ".",
            keep=self.keep, limit=limit, note=lambda text: self.note("c " + text),
            runner=self.slurm_runner, sleeper=self.slurm_sleep, **settings)

    def slurm_solver(self):
        """A solver given by a relative path is found by the nodes by its
        absolute path (they need not run in this directory)."""
        if "/" in self.solver and not self.solver.startswith("/"):
            self.solver = logical_cwd() + "/" + self.solver

    def slurm_start(self, array):
        try:
            array.prepare()
        except self.SlurmError as e:
            self.fail(str(e))
        # The run directory is made; the guard learns of it.
        self.slurm = array
        self.tell_guard("slurm %d %s" % (1 if self.keep else 0, array.rundir))

    def slurm_run(self, array, command):
        try:
            array.submit(command)
            array.wait()
        except self.SlurmError as e:
            self.fail(str(e))

    def kept_note(self):
        """The kept run directory is named on standard error."""
        if self.keep and self.kept_dir:
            try:
                os.write(2, b"solver-portfolio: the run directory is kept: " +
                         os.fsencode(self.kept_dir) + b"\n")
            except OSError:
                pass

    def run_slurm(self):
        array = self.slurm_array()
        self.slurm_solver()
        self.slurm_start(array)
        self.kept_dir = array.rundir
        # The nodes read the instance from the run directory when it comes
        # from standard input or a pipe; a file by its absolute path.
        if self.instance == "-" or (os.path.exists(self.instance) and
                                    not os.path.isfile(self.instance)):
            self.save_instance(os.path.join(array.rundir, "instance"))
        else:
            self.instance = absolute(self.instance)
        self.phase = "search"
        self.slurm_run(array, [self.solver, "--jobs", "{cpus}", "--seeds", "{seeds}"] +
                       self.run_opts + ["--", self.instance])
        self.phase = "ended"
        if array.result in ("answer", "error"):
            body = array.body(array.answer)
            try:
                rc = int(array.status)
            except ValueError:
                rc = 255
            _, text = self.judge(body, rc, b" on node " + os.fsencode(array.node),
                                 os.fsencode(self.instance), os.fsencode(self.name))
            if not text:
                self.fail("task %s of job %s on %s ended with status %s" % (
                    array.task, array.job, array.node, array.status))
            self.ended_out = os.path.join(self.tmp, "answer")
            with open(self.ended_out, "wb") as f:
                f.write(text)
            self.failed_host = None
            self.kept_note()
            self.print_result()
        self.kept_note()
        self.say("s UNKNOWN")
        self.cleanup()
        self.exit(0)

    def end_slurm(self):
        if self.slurm is not None:
            array, self.slurm = self.slurm, None
            try:
                array.finish()
            except Exception:
                pass
