// A single run (driver.cc): the order of its phases, the loop of tries of
// one seed with its chunks of flips, and its answer.  The parallel mode
// runs the same phases before its workers, and each worker the same tries.
#pragma once

#include "formula/assignment.h"

struct run_options;
struct walk;
struct walk_state;

// How the tries end: with a model that passed the check, with the walk's
// proof that there is none, with every try's flips spent, stopped by the
// time limit or a signal, or with a walk that cannot go on.
enum tries_result { FOUND_MODEL, NO_MODEL, BUDGET_SPENT, STOPPED, FAILED };

// The tries of the seeded walk w, in its instance s, as many as the options
// allow.
tries_result run_tries(const run_options& o, const walk& w, walk_state* s);

// With -v, between chunks of flips and after each try, the driver prints a
// progress line about once a second; a hook set here is called instead,
// with the current try (from 0) and the flips of the run so far, between
// chunks also without -v.
typedef void (*progress_hook)(const walk& w, walk_state* s, int try_number, long long flips);
void report_progress_to(progress_hook hook);

// A hook set here may start a try itself, in place of the walk's own
// start_try(); it returns false to leave the start to the walk.
typedef bool (*try_start_hook)(const walk& w, walk_state* s, int try_number);
void start_tries_with(try_start_hook hook);

// The answer of the run, with what ends it: its status line and, for a
// model, the value lines of `model` (nullptr for none); then its exit
// status, or the end by the signal `stop` that came while the search was
// told to stop.
int answer(const run_options& o, const char* status_line, int competition_status, int stop,
           const assignment* model);

// The phases before the search, which every run goes through: the header
// and the instance lines of -v, and the read.  Returns -1 when the instance
// is in the store, else the exit status of the run, which has ended.
int read_instance(const run_options& o);
// An answer of no model that needs no search (an empty clause, or unit
// propagation refutes the formula): `reason` (or nullptr) as a comment
// line, the summary of -v, the status line.  Returns the exit status.
int answer_no_model(const run_options& o, const char* reason);
// The comment line of an empty clause of the file, or nullptr for none.
const char* empty_clause_line();
// Unit propagation of the file's units; true when it refutes the formula.
bool propagate_refutes();

// A whole single run of o.walk with o.seed; returns the exit status.
int run_single(const run_options& o);
