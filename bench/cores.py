"""The cores a benchmark pins its runs to by default, taken from the machine
(imported by the bench scripts; their options override)."""

import os


def last_cores(n, sep=","):
    """The last N cores this process may run on, in order, joined by SEP, or
    all of them when there are fewer.  The last ones, since the system's own
    work tends to run on the first."""
    cores = sorted(os.sched_getaffinity(0))
    return sep.join(str(c) for c in cores[-n:])
