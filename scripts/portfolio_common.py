# portfolio_common.py: what solver-portfolio and its modes (portfolio_hosts.py,
# portfolio_slurm.py, portfolio_each.py) share: the lines of the solver's
# output that the portfolio reads, the small helpers on names, lines, files
# and statuses, and Run, the record of one run.  The script loads it by its
# path before the modes, under this name, so that they import it as usual.
import errno
import os
import re
import shutil
import time

SAT = b"s SATISFIABLE"
UNSAT = b"s UNSATISFIABLE"
SEED_LINE = re.compile(rb"c portfolio: seed -?[0-9]+( walk [^ ]+(, shared)?)?")
NOTE_LINE = re.compile(rb"c portfolio: seed -?[0-9]+( walk [^ ]+)?: ")


def shown(text):
    """One line, as the solver shows names: control bytes become '?'."""
    return re.sub("[\x00-\x1f\x7f]", "?", text)


def words_of(text):
    """Words separated by blanks, as the shell's `read -a` splits them."""
    return [w for w in re.split("[ \t\n]+", text) if w]


def lines_of(data):
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


# The names of the files the solver reads: CNF, plain or compressed.
CNF_NAME = re.compile(rb".*\.cnf(\.(gz|xz|lzma|bz2|zst))?")


def folder_files(folder):
    """The CNF files of FOLDER (not of its subfolders), in the byte order of
    their names, each as FOLDER/NAME."""
    base = os.fsencode(folder).rstrip(b"/") or b"/"
    try:
        names = sorted(e.name for e in os.scandir(base)
                       if CNF_NAME.fullmatch(e.name) and e.is_file())
    except OSError:
        return []
    return [(base + b"/" if base != b"/" else base) + n for n in names]


def status_of(returncode):
    """A child's exit status as a shell gives it: 128 plus the signal."""
    return 128 - returncode if returncode < 0 else returncode


def logical_cwd():
    pwd = os.environ.get("PWD", "")
    try:
        if pwd.startswith("/") and os.path.samefile(pwd, "."):
            return pwd
    except OSError:
        pass
    return os.getcwd()


def absolute(path):
    if path.startswith("/"):
        return path
    return os.path.normpath(os.path.join(logical_cwd(), path))


def make_dir(parent, prefix):
    """A new directory PARENT/PREFIXxxxxxx, private to this user."""
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    for _ in range(100):
        suffix = "".join(letters[b % len(letters)] for b in os.urandom(6))
        path = os.path.join(parent, prefix + suffix)
        try:
            os.mkdir(path, 0o700)
            return path
        except FileExistsError:
            pass
    raise OSError(errno.EEXIST, "no free name")


def remove(path):
    """Removes PATH.  A process that is still going as the directory is
    removed (a run that the portfolio started as it died, before it could
    tell of it; a task that ends as it is cancelled) can make a file in it
    while it is emptied: it is removed again until it is gone, after which
    nothing can be made in it."""
    for _ in range(50):
        if not os.path.lexists(path):
            return
        try:
            shutil.rmtree(path)
        except OSError:
            time.sleep(0.1)


class Run:
    """One run: a solver here (proc), or a host's session (session)."""

    def __init__(self, proc=None, session=None, raw=None, out=None, failed_start=None):
        self.proc = proc
        self.session = session
        self.raw = raw      # the solver's output
        self.out = out      # what the portfolio prints of it
        self.failed_start = failed_start  # status of a solver that could not start
