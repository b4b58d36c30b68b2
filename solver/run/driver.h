// The pieces of the driver (driver.cc) that the parallel mode's workers run
// as a single run does: the loop of tries of one seed, and its answer.
#pragma once

struct run_options;
struct walk;

// Seconds on the monotonic clock, and its reading at the start of the run.
double now();
extern double run_start;

// How the tries end: with a model that passed the check, with the walk's
// proof that there is none, with every try's flips spent, stopped by the
// time limit or a signal, or with a walk that cannot go on.
enum tries_result { FOUND_MODEL, NO_MODEL, BUDGET_SPENT, STOPPED, FAILED };

// The tries of the seeded walk o.walk, as many as the options allow.
tries_result run_tries(const run_options& o);

// With -v, between chunks of flips and after each try, the driver prints a
// progress line about once a second; a hook set here is called instead,
// with the current try (from 0) and the flips of the run so far, between
// chunks also without -v.
typedef void (*progress_hook)(const walk& w, int try_number, long long flips);
void report_progress_to(progress_hook hook);

// A hook set here may start a try itself, in place of the walk's own
// start_try(); it returns false to leave the start to the walk.
typedef bool (*try_start_hook)(const walk& w, int try_number);
void start_tries_with(try_start_hook hook);

// The answer of the run, with what ends it: its status line and, for a
// model, the value lines; then its exit status, or the end by the signal
// `stop` that came while the search was told to stop.
int answer(const run_options& o, const char* status_line, int competition_status,
           int stop, bool model);
