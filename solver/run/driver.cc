// A single run: the order of its phases, the loop of tries and the chunks
// of flips of one try, and the endings by answer, time limit and signal.
// The comment lines of a verbose run are verbose.cc's; the parallel mode,
// above the driver, runs these phases and tries in its parent and workers.
#include "run/driver.h"

#include <signal.h>

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/clock.h"
#include "base/endings.h"
#include "base/output.h"
#include "formula/check.h"
#include "formula/invariants.h"
#include "formula/preprocess.h"
#include "formula/store.h"
#include "input/reader.h"
#include "run/chunks.h"
#include "run/options.h"
#include "run/verbose.h"
#include "walks/walk.h"

namespace {

// The current try of the run and its step.
int tries;
int step;

bool refuted(const walk& w, walk_state* s) { return w.refuted && w.refuted(s); }
bool failed(const walk& w, walk_state* s) { return w.failure && w.failure(s); }

// What the search reports between chunks: the verbose figures and progress
// line, or the hook of a worker of the parallel mode.
progress_hook progress_reporter;
try_start_hook try_starter;

void progress(const walk& w, walk_state* s, double t) {
  if (progress_reporter)
    progress_reporter(w, s, tries, flips_so_far(step));
  else
    note_chunk(w, s, t, step);
}

// The work of the next chunk (chunks.h).  A chunk is sized from the work
// and the time of the last one, so that it takes about CHUNK_SECONDS
// whatever a flip costs: the stop signal and the time limit then take
// effect within a few milliseconds, while the look at the clock and the
// flag costs nothing per flip.  Where the chunks end changes nothing in
// the course of the run.
long long chunk_work;

void size_next_chunk(long long work, double seconds) {
  long long next = 2 * chunk_work;
  if (seconds > 0) {
    double fitting = (double)work * (CHUNK_SECONDS / seconds);
    if (fitting < (double)next) next = (long long)fitting;
  }
  if (next < 1) next = 1;
  if (next > MAX_CHUNK_WORK) next = MAX_CHUNK_WORK;
  chunk_work = next;
}

// One chunk of the try from the current step, up to the budget: its work,
// the walk's own count or else its flips.  A step costs at least one unit
// of work, so that the chunk's bound in work bounds its flips too.
long long search_chunk(const walk& w, walk_state* s, bool verbose, int budget) {
  const long long most = chunk_work < MAX_CHUNK_FLIPS ? chunk_work : MAX_CHUNK_FLIPS;
  const int limit = budget - step > most ? step + (int)most : budget;
  long long work = chunk_work;
  step = search_bounded(w, s, step, limit, verbose, &work);
  return work;
}

// One try's steps, up to the budget, in chunks.  Returns false when a stop
// signal ended it early; a try that reached an answer is never cut short.
bool search_try(const walk& w, walk_state* s, bool verbose, int budget) {
  double t = now();
  while (step < budget && w.unsat_count(s) != 0 && !refuted(w, s) && !failed(w, s)) {
    if (search_stop_signal()) return false;
    long long work = search_chunk(w, s, verbose, budget);
    double end = now();
    size_next_chunk(work, end - t);
    t = end;
    if (verbose || progress_reporter) progress(w, s, t);
  }
  return true;
}

}  // namespace

void report_progress_to(progress_hook hook) { progress_reporter = hook; }

void start_tries_with(try_start_hook hook) { try_starter = hook; }

tries_result run_tries(const run_options& o, const walk& w, walk_state* s) {
  // The highest try number: the tries are 0 to max_tries.
  const int max_flips = w.flips ? o.cutoff : INT_MAX;
  const int max_tries = w.flips ? o.tries - 1 : INT_MAX - 1;
  chunk_work = 1;
  for (tries = 0; tries <= max_tries; tries++) {
    if (search_stop_signal()) return STOPPED;
    if (!try_starter || !try_starter(w, s, tries)) w.start_try(s);
    step = 0;
    note_try_start(w, s, o.verbose);
    bool whole = search_try(w, s, o.verbose, max_flips);
    note_try_end(step);
    if (!whole) return STOPPED;
    if (refuted(w, s)) return NO_MODEL;
    // A walk whose engine the same signal stopped is stopped, not failed.
    if (failed(w, s)) return search_stop_signal() ? STOPPED : FAILED;
    if (w.unsat_count(s) == 0) {
      if (verify_sol(w.model(s)) == 1) return FOUND_MODEL;
      say("c Sorry, something is wrong.");
    }
    if (o.verbose) progress(w, s, now());
  }
  return BUDGET_SPENT;
}

int answer(const run_options& o, const char* status_line, int competition_status, int stop,
           const assignment* model) {
  begin_output();  // a model goes out whole with its status line
  say_last("%s", status_line);
  if (model && !o.no_model) print_solution(*model);
  end_output();
  if (stop && stop != SIGALRM) end_run_by_signal(stop);
  free_memory();
  return o.competition ? competition_status : 0;
}

int answer_no_model(const run_options& o, const char* reason) {
  stop_time_limit();
  begin_output();
  if (reason) say("%s", reason);
  if (o.verbose) say_summary(0);
  int status = answer(o, "s UNSATISFIABLE", 20, 0, nullptr);
  end_output();
  return status;
}

int read_instance(const run_options& o) {
  verbose_begin_run();
  if (o.verbose) say_header(o);
  if (build_instance(o.file) == 0) {
    say_last("Invalid filename: %s", shown_path(o.file));
    return 255;
  }
  assert(store_sound(false));
  if (o.verbose) say_instance(o.file);
  return -1;
}

const char* empty_clause_line() {
  static char line[96];
  if (first_empty_clause < 0) return nullptr;
  snprintf(line, sizeof line, "c clause %d is empty, so the formula has no model",
           first_empty_clause);
  return line;
}

bool propagate_refutes() {
  if (unitclause_queue_end_pointer > 0) preprocess();
  assert(store_sound(true));
  return fix_conflicts > 0 && propagation_refutes();
}

int run_single(const run_options& o) {
  int status = read_instance(o);
  if (status >= 0) return status;
  if (o.verbose) say("c seed %d", o.seed);
  if (const char* line = empty_clause_line()) return answer_no_model(o, line);
  if (propagate_refutes())
    return answer_no_model(o, o.verbose ? "c unit propagation refutes the formula" : nullptr);

  // Nothing before the first try draws a random number: seeding after the
  // build gives the course of seeding first.
  const walk& w = *o.walk;
  walk_state* s = w.create(o.walk_settings[0]);
  w.build(s);
  w.seed(s, (unsigned)o.seed);
  if (o.verbose && w.verbose_line) say("c %s", w.verbose_line(s));

  note_search_start(now());
  begin_search(o.verbose || w.end);
  tries_result result = run_tries(o, w, s);
  if (w.end) w.end(s);
  end_search();
  // An ending signal that came while the search was told to stop ends the
  // run after its last lines, as one that comes during them does.
  int stop = search_stop_signal();
  if (o.verbose) say_summary(result == STOPPED ? stop : 0, &w, s);
  if (result == FAILED) {
    say_last("%s", w.failure(s));
    free_memory();
    status = 255;
  } else if (result == FOUND_MODEL) {
    assignment model = w.model(s);
    status = answer(o, "s SATISFIABLE", 10, stop, &model);
  } else if (result == NO_MODEL) {
    status = answer(o, "s UNSATISFIABLE", 20, stop, nullptr);
  } else {
    status = answer(o, "s UNKNOWN", 0, stop, nullptr);
  }
  w.destroy(s);
  return status;
}
