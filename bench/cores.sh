# The cores a benchmark pins its runs to by default, taken from the machine
# (sourced by the bench scripts; the scripts' CPU/CORES variables override).
# last_cores N [SEP]: the last N cores this process may run on, in order,
# joined by SEP (a blank; "," gives a taskset list), or all of them when
# there are fewer.  The last ones, since the system's own work tends to run
# on the first.
last_cores() {
  python3 -c 'import os, sys
cores = sorted(os.sched_getaffinity(0))
print(sys.argv[2].join(str(c) for c in cores[-int(sys.argv[1]):]))' "$1" "${2:- }"
}
