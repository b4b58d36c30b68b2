// The comment lines of a verbose run (verbose.cc): the header before
// reading, the instance after it, the progress while searching and the
// summary before the status line, also when a signal or the time limit
// ends the run early.
#pragma once

#include <cstddef>

struct run_options;
struct walk;
struct walk_state;

// The clock's reading at the start of the run (verbose_begin_run()).
extern double run_start;

// The process's resident size in MB (VmRSS), and its peak (VmHWM); 0 for
// a figure that /proc does not give.  Safe in a signal handler.
struct resident {
  double current_mb, peak_mb;
};
resident resident_memory();

// At the start of a run: the clock of its total time, no figures yet, and
// the summary handed to the endings by a signal (base/endings.h).
void verbose_begin_run();
// With -v: the header, which also asks for the summary at every ending,
// and the instance once it is read.
void say_header(const run_options& options);
void say_instance(const char* file);

// The figures of the search: its start, each try's start and end, and the
// end of each chunk of flips (where a verbose run tracks the fewest
// unsatisfied clauses and says its progress about once a second).
void note_search_start(double now);
void note_try_start(const walk& w, walk_state* s, bool verbose);
void note_try_end(int flips);
void note_chunk(const walk& w, walk_state* s, double now, int step);
// The flips of the run so far, with `step` flips of the current try.
long long flips_so_far(int step);

// The summary, written before the status line; `stop` is the signal that
// stopped the search, 0 for none.  The walk's own summary line, if it has
// one, comes last.
void say_summary(int stop, const walk* w = nullptr, walk_state* s = nullptr);
