// The solver's operations over the global store and search state, in the
// order of a run: read, preprocess, neighbours, then tries of init and the
// flip loop, and finally the check and the model.
#pragma once

#include <cstddef>

#include "state.h"
#include "walk.h"

void init();
// init() with the values of the non-fixed variables taken from values[v]
// (0 or 1) instead of drawn.
void init_from(const unsigned char* values);
void flip(int v);
void set_clause_weighting();
void update_clause_weights();
void smooth_clause_weights();
int pick_var();
// The default walk's flip loop (walk_cc.cc): a try of at most max_flips
// flips from step 0.
void local_search(int max_flips);

// The fewest unsatisfied clauses seen in the current try of the default
// walk, kept only while its search is asked to track them (the verbose
// progress lines).
extern int fewest_unsat;

// Endings on a signal.  Output between begin_output() and end_output() is
// never cut by one; a run whose status line (or error line) is out ends by
// the signal without a further "s UNKNOWN".
void install_signal_endings();
// SIGINT, SIGTERM and SIGXCPU to the action, those ignored at the start
// excepted.
void catch_ending_signals(const struct sigaction& action);
void begin_output();
void end_output();
void note_status_printed();

// The time limit: a timer that ends a run which is still reading or
// preparing with "s UNKNOWN" and status 0, and only flags the search.
void arm_time_limit(double seconds);
// Before an answer that needs no search: the limit can no longer end it.
void stop_time_limit();
// While the tries run, the time limit (and, with stop_on_ending_signals,
// SIGINT, SIGTERM and SIGXCPU too) sets the stop signal instead of ending
// the run; the search reads it between chunks of flips.  end_search()
// stops the timer.
void begin_search(bool stop_on_ending_signals);
int search_stop_signal();  // 0 while the search may go on
void end_search();
// After the status line of a search stopped by an ending signal: ends the
// process by that signal.
[[noreturn]] void end_run_by_signal(int sig);

// Standard output (output.cc).  say() writes one line, the format and a
// newline, flushed at once, and never cut by a signal; say_last() is the
// same for the last line of a run (its status line, or an error line),
// after which a signal adds no "s UNKNOWN".  Nested in begin_output() and
// end_output(), several lines go out whole together.  write_text() writes
// whole lines as they are; false when held output finds no room for them.
// A failed write ends the run at once with its error line and status 255.
__attribute__((format(printf, 1, 2))) void say(const char* format, ...);
__attribute__((format(printf, 1, 2))) void say_last(const char* format, ...);
bool write_text(const char* text, size_t length);
// Each line of text (separated by newlines) as a comment line, "c " first.
void say_comment_lines(const char* text);
// Held output: from hold_output() on, say(), say_last() and write_text()
// keep their lines in memory instead of writing them.  Each line of
// say_last() (an error or status line, the last of a run) is passed to the
// hook after it was kept, so that it can end the holding; the hook gets
// nullptr when there was no memory to keep a line.  stop_holding_output()
// lets lines out again and keeps what was held, which held_output() gives.
typedef void (*held_line_hook)(const char* line, size_t length);
void hold_output(held_line_hook on_last_line);
void stop_holding_output();
const char* held_output(size_t* length);
// A path as given, with control bytes as '?' so that the line that shows
// it stays one line; every other byte is kept.  Lives until the next call.
const char* shown_path(const char* path);

// Failed writes to standard output.  note_output_error() keeps the first
// one for the ending; end_by_failed_output() ends the run at once with its
// line on standard error and status 255.
void note_output_error(int err);
[[noreturn]] void end_by_failed_output(int err);
// Flushes and closes standard output; returns `status`, or 255 after the
// error line when any write of the run failed.
int finish_output(int status);

// Reader, preprocessing, neighbours, check and output.
int build_instance(const char* filename);
void free_memory();
void unit_propagation();
void preprocess();
// The warnings of the last unit_propagation(): queue entries that wanted a
// fixed variable the other way.
extern int fix_conflicts;
// After a warning: whether plain unit propagation over the clauses as read
// derives a clause whose literals are all false (refutation.cc).
bool propagation_refutes();
void build_neighbor_relation();
int verify_sol(const assignment& model);
void print_solution(const assignment& model);

// Whole-structure checks for the asserts between the phases of a run
// (invariants.cc): the store as the reader leaves it (propagated false) or
// as the search reads it (true), and the search state as init() leaves it.
bool store_sound(bool propagated);
bool search_state_sound();

// The whole program: the command line in, the exit status out.
int solver_main(int argc, char** argv);

// The reader's core: reads the instance from an open descriptor.  Returns 1
// when the instance is in the store; 0 when it is refused, with the line to
// print in read_error_line.  build_instance() prints it and ends the run.
constexpr int READ_ERROR_MAX = 512;
extern char read_error_line[READ_ERROR_MAX];
int parse_instance(int fd, const char* name);
