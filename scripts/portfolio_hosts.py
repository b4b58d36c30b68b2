# portfolio_hosts.py: the ssh hosts mode of solver-portfolio (--hosts=FILE):
# the hosts file, a Session per host, and one run per host with its share
# of the seeds.  Portfolio takes the methods of HostsMode; the script's
# core judges and prints a host's run as it does a run here, and ends the
# sessions (end_sessions) with every other ending.
#
# Every host of the hosts file gets one ssh login, its session, that runs
# solver-portfolio-remote there (the host side beside the script, sent over
# the login itself, see BOOTSTRAP): it makes a private directory in the host's TMPDIR,
# receives the instance into it, and tells the directory and the host's
# cores.  Once every host has, each is sent its run's command, one
# solver --jobs=N with the host's share of the seeds, over the same
# connection.  Standard input carries a byte a second from here: the
# host ends the command and removes its directory as soon as the
# connection ends or falls silent, so that neither a portfolio killed
# with SIGKILL nor a dead sshd nor a lost network leaves anything there.
# Every ssh has a parent-death signal, so that it goes with the
# portfolio.  What goes to the host after the login is bytes on the
# connection, never words of a command line, so no login shell on the
# way reads any of it.
import os
import re
import selectors
import time

from portfolio_common import Run, lines_of, words_of

DEFAULT_SSH = ("ssh -o BatchMode=yes -o ConnectTimeout=10 -o ServerAliveInterval=5 "
               "-o ServerAliveCountMax=3")
LOGINS_AT_ONCE = 4  # logins to one host under way at a time (sshd's MaxStartups)

# What a login runs on a host: it reads the host side, ten digits of its
# length and then its text, from the connection and runs it (see
# solver-portfolio-remote).  One line without quotes or backslashes of its
# own, so that every login shell (sh, csh, fish) reads it inside single
# quotes as one word.
BOOTSTRAP = ("import os;"
             "r=lambda n,b=b\"\":b if len(b)>=n else "
             "r(n,b+(os.read(0,n-len(b)) or os._exit(3)));"
             "p=r(int(r(10)));"
             "exec(compile(p,\"solver-portfolio-remote\",\"exec\"),"
             "{\"__name__\":\"__main__\",\"sent_program\":p})")
REMOTE_COMMAND = "python3 -I -S -c '" + BOOTSTRAP + "'"

READY_LINE = re.compile(rb"solver-portfolio-remote: ready ([1-9][0-9]{0,5}) ((?:[0-9a-f]{2})+)")
ENDED_LINE = re.compile(rb"solver-portfolio-remote: ended ([0-9]{1,3}) ((?:[0-9a-f]{2})*)")


class Session:
    """A host of the hosts file, over one ssh login: the host side receives
    the instance into a private directory, tells the directory and its
    cores (ready), and then runs the host's solver, which it is sent over
    the same connection, until the connection ends.  Its standard input
    carries a byte a second from here; its standard error the ready line,
    the ended line with the solver's status, and ssh's own messages."""

    def __init__(self, pf, label, login, cores):
        self.pf = pf
        self.label = label      # the login as the hosts file gives it
        self.login = login      # the words of the ssh command
        self.cores = cores      # N of the hosts file, else the host's (ready)
        self.proc = None
        self.queue = []         # bytes still to send
        self.source = None      # (fd, offset, end) of the instance still to send
        self.stdin = self.stderr = None
        self.err = b""          # standard error not yet split into lines
        self.last = b""         # its last line that is not empty
        self.dir = None         # the host's directory, once ready
        self.status = self.node = None  # from the ended line
        self.raw = None
        self.gone = False

    def start(self, program, instance_fd, size):
        pf = self.pf
        in_r, in_w = os.pipe()
        err_r, err_w = os.pipe()
        self.raw = os.path.join(pf.tmp, "raw.%d" % pf.count)
        pf.count += 1
        try:
            with open(self.raw, "wb") as out:
                self.proc = pf.spawn(self.login + [REMOTE_COMMAND], stdin=in_r,
                                     stdout=out, stderr=err_w)
        except OSError as e:
            os.close(in_w)
            os.close(err_r)
            pf.fail("cannot reach host %s: %s: %s" % (self.label, self.login[0], e.strerror))
        finally:
            os.close(in_r)
            os.close(err_w)
        self.stdin, self.stderr = in_w, err_r
        os.set_blocking(in_w, False)
        os.set_blocking(err_r, False)
        pf.sel.register(err_r, selectors.EVENT_READ, self.on_err)
        args = b"-r\0-w\0"
        self.send(b"%010d" % len(program) + program + b"%010d" % len(args) + args +
                  b"%d\n" % size)
        self.source = (instance_fd, 0, size)
        self.on_write()

    def send(self, data):
        if self.stdin is None:
            return
        self.queue.append(data)
        self.on_write()

    def on_write(self, mask=None):
        while self.stdin is not None:
            if self.queue:
                data = self.queue[0]
            elif self.source is not None:
                fd, offset, end = self.source
                if offset >= end:
                    self.source = None
                    continue
                data = os.pread(fd, min(65536, end - offset), offset)
                if not data:  # the file was cut short since
                    self.source = None
                    continue
            else:
                break
            try:
                n = os.write(self.stdin, data)
            except BlockingIOError:
                n = 0
            except OSError:
                self.close_stdin()
                return
            if self.queue:
                if n == len(data):
                    self.queue.pop(0)
                else:
                    self.queue[0] = data[n:]
            else:
                self.source = (fd, offset + n, end)
            if n < len(data):
                break
        waiting = self.stdin is not None and (self.queue or self.source is not None)
        self.pf.watch(self.stdin, selectors.EVENT_WRITE, self.on_write, waiting)

    def beat(self):
        if self.stdin is not None and not self.queue and self.source is None:
            try:
                os.write(self.stdin, b".")
            except BlockingIOError:
                pass
            except OSError:
                self.close_stdin()

    def close_stdin(self):
        if self.stdin is not None:
            self.pf.watch(self.stdin, selectors.EVENT_WRITE, None, False)
            os.close(self.stdin)
            self.stdin = None

    def on_err(self, mask=None):
        while True:
            try:
                data = os.read(self.stderr, 65536)
            except BlockingIOError:
                return
            except OSError:
                data = b""
            if not data:
                self.pf.sel.unregister(self.stderr)
                os.close(self.stderr)
                self.stderr = None
                self.lines(self.err + b"\n")
                self.err = b""
                return
            self.err += data
            *complete, self.err = self.err.split(b"\n")
            self.lines(b"\n".join(complete) + b"\n" if complete else b"")

    def lines(self, data):
        for line in lines_of(data):
            m = READY_LINE.fullmatch(line)
            if m and self.dir is None:
                self.dir = bytes.fromhex(m.group(2).decode())
                self.host_cores = int(m.group(1))
                if not self.cores:
                    self.cores = self.host_cores
                self.pf.logins_done(self)
                continue
            m = ENDED_LINE.fullmatch(line)
            if m:
                self.status = int(m.group(1))
                self.node = bytes.fromhex(m.group(2).decode())
            elif line.strip():
                self.last = line

    def exited(self):
        if self.gone:
            return True
        if self.proc is None or not self.pf.ended(self.proc):
            return False
        self.proc.wait()
        if self.stderr is not None:
            self.on_err()
        if self.stderr is not None:  # a child of ssh still holds it: enough
            self.pf.sel.unregister(self.stderr)
            os.close(self.stderr)
            self.stderr = None
        self.close_stdin()
        self.gone = True
        self.pf.logins_done(self)
        return True

    def run(self, words):
        self.send(b"!%010d" % len(b"".join(w + b"\0" for w in words)) +
                  b"".join(w + b"\0" for w in words))

    def stop(self):
        if self.proc is not None and not self.gone:
            try:
                self.proc.kill()
            except OSError:
                pass


class HostsMode:
    """The hosts mode's part of Portfolio: main checks the hosts file
    (check_hosts) and runs the mode (run_on_hosts); every ending of the
    core ends the sessions (end_sessions)."""

    def check_hosts(self):
        """The hosts file and the host side, before any run starts; whether
        an entry of the file is this machine (":"), whose run needs the
        solver here."""
        try:
            if not os.path.isfile(self.hosts):
                raise OSError()
            with open(self.hosts, "rb") as f:
                hosts_text = f.read()
        except OSError:
            self.fail("cannot read the hosts file %s" % self.hosts)
        this_machine = re.search(rb"^[ \t\r\v\f]*([0-9]*/)?:[ \t\r\v\f]*$", hosts_text, re.M)
        self.hosts_text = hosts_text
        self.remote_side = os.path.join(self.here, "solver-portfolio-remote")
        if not (os.path.isfile(self.remote_side) and os.access(self.remote_side, os.R_OK)):
            self.fail("cannot read %s, the host side of remote runs" % self.remote_side)
        return this_machine is not None

    def read_hosts(self):
        """The entries of the hosts file, one a line, [N/]LOGIN: LOGIN is
        ":" (this machine), a host (user@host), or a whole ssh command whose
        words are separated by blanks.  Blank lines and lines that start
        with "#" are skipped.  Sets host_names (LOGIN as written) and
        host_cores (N, or 0)."""
        self.host_names, self.host_cores = [], []
        text = os.fsdecode(self.hosts_text)
        lines = text.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        for n, line in enumerate(lines, 1):
            line = line.strip(" \t\n\r\v\f")
            if not line or line.startswith("#"):
                continue
            m = re.fullmatch("([0-9]+)/(.*)", line, re.S)
            if m:
                cores, login = m.group(1), m.group(2)
                if not (re.fullmatch("[1-9][0-9]{0,5}", cores) and login):
                    self.fail("%s:%d: want N/LOGIN with a positive number N: %s/%s"
                              % (self.hosts, n, cores, login))
                self.host_cores.append(int(cores))
                self.host_names.append(login)
            else:
                self.host_cores.append(0)
                self.host_names.append(line)
        if not self.host_names:
            self.fail("no usable host in %s" % self.hosts)

    def login_of(self, h):
        login = words_of(self.host_names[h])
        if len(login) == 1:
            login = words_of(self.ssh_cmd) + [self.host_names[h]]
        return login

    @staticmethod
    def host_key(login):
        """Which host a login goes to, for the logins at once: its last word
        without the user."""
        return login[-1].rpartition("@")[2]

    def logins_done(self, session):
        """A login is no longer under way: the next one to its host may
        start."""
        key = self.host_key(session.login)
        if session in self.connecting.get(key, ()):
            self.connecting[key].remove(session)
        self.start_logins()

    def start_logins(self):
        for s in self.to_login:
            key = self.host_key(s.login)
            under_way = self.connecting.setdefault(key, [])
            if s.proc is None and len(under_way) < LOGINS_AT_ONCE:
                under_way.append(s)
                s.start(self.program, self.instance_fd, self.size)
        self.to_login = [s for s in self.to_login if s.proc is None]

    def run_on_hosts(self):
        """The sessions, then one run per host with its share of the seeds,
        in proportion to its workers (JOBS, else N of the hosts file, else
        its cores; with -j 0 its cores, and its solver gets --jobs=0): hosts
        in the order of the file take consecutive ranges."""
        self.read_hosts()
        self.ssh_cmd = os.environ.get("PARALLEL_SSH") or DEFAULT_SSH
        try:
            with open(self.remote_side, "rb") as f:
                self.program = f.read()
        except OSError:
            self.fail("cannot read %s" % self.remote_side)
        try:
            self.instance_fd = os.open(self.instance, os.O_RDONLY | os.O_CLOEXEC)
            self.size = os.fstat(self.instance_fd).st_size
        except OSError:
            self.fail("cannot read %s" % self.instance)
        by_host = {}
        for h, name in enumerate(self.host_names):
            if name != ":":
                by_host[h] = Session(self, name, self.login_of(h), self.host_cores[h])
        self.sessions = list(by_host.values())
        self.connecting = {}
        self.to_login = list(self.sessions)
        self.next_beat = time.monotonic() + 1.0
        self.start_logins()
        # Until every session is ready; a session that ends first is an
        # error that names its host.
        while True:
            waiting = False
            for s in self.sessions:
                if s.dir is not None:
                    continue
                if s.proc is not None and s.exited() and s.dir is None:
                    self.fail("cannot reach host %s: %s" % (
                        s.label, os.fsdecode(s.last)))
                waiting = True
            if not waiting:
                break
            self.wait()
        jobs, weights = {}, {}
        for h, name in enumerate(self.host_names):
            here = len(os.sched_getaffinity(0))
            if name == ":":
                cores, every = self.host_cores[h] or here, here
            else:
                cores, every = by_host[h].cores, by_host[h].host_cores
            jobs[h] = self.njobs or str(cores)
            weights[h] = int(jobs[h]) or every
        total = sum(weights.values())
        count = self.last - self.first + 1
        self.phase = "search"
        lo, done_weight = self.first, 0
        for h, name in enumerate(self.host_names):
            done_weight += weights[h]
            hi = self.first + count * done_weight // total - 1
            if hi < lo:
                if name != ":":  # no seed for this host
                    by_host[h].stop()
            elif name == ":":
                self.start_local(jobs[h], "%d..%d" % (lo, hi))
            else:
                s = by_host[h]
                s.run([os.fsencode(w) for w in [self.solver, "--jobs=" + jobs[h],
                                                "--seeds=%d..%d" % (lo, hi)] + self.run_opts +
                       ["--"]] + [s.dir + b"/instance"])
                self.runs.append(Run(session=s))
            lo = hi + 1
        self.wait_runs()

    def end_sessions(self):
        # A session's end makes its host remove its directory.
        for s in self.sessions:
            s.stop()
        for s in self.sessions:
            if s.proc is not None:
                s.proc.wait()
            s.close_stdin()
        self.sessions = []
        self.next_beat = None
