// The comment lines of a verbose run (verbose.cc): the header before
// reading, the instance after it, the progress while searching and the
// summary before the status line, also when a signal or the time limit
// ends the run early.
#pragma once

#include <cstddef>

struct run_options;
struct walk;

// The process's resident size in MB (VmRSS), and its peak (VmHWM); 0 for
// a figure that /proc does not give.  Safe in a signal handler.
struct resident {
  double current_mb, peak_mb;
};
resident resident_memory();

// At the start of a run: the clock of its total time, no figures yet.
void verbose_begin_run();
// With -v: the header, which also asks for the summary at every ending,
// and the instance once it is read.
void say_header(const run_options& options);
void say_instance(const char* file);

// The figures of the search: its start, each try's start and end, and the
// end of each chunk of flips (where a verbose run tracks the fewest
// unsatisfied clauses and says its progress about once a second).
void note_search_start(double now);
void note_try_start(const walk& w, bool verbose);
void note_try_end(int flips);
void note_chunk(const walk& w, double now);
// The flips of the run so far, the current try's included.
long long flips_so_far();

// The summary, written before the status line; `stop` is the signal that
// stopped the search, 0 for none.  The walk's own summary line, if it has
// one, comes last.
void say_summary(int stop, const walk* w = nullptr);
// For the ending by a signal (endings.cc): the summary lines that the run
// still owes, or nullptr when it owes none (not verbose, or already out).
const char* summary_at_ending(int sig, size_t* length);
