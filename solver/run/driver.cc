// The driver: the order of the phases of a run, the loop of tries and the
// chunks of flips of one try, and the endings by answer, time limit and
// signal.  The comment lines of a verbose run are verbose.cc's; the
// parallel mode's workers and parent are parallel.cc's.
#include <signal.h>
#include <time.h>

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/endings.h"
#include "base/output.h"
#include "formula/check.h"
#include "formula/invariants.h"
#include "formula/preprocess.h"
#include "formula/store.h"
#include "input/reader.h"
#include "parallel/parallel.h"
#include "run/chunks.h"
#include "run/driver.h"
#include "run/options.h"
#include "run/program.h"
#include "run/verbose.h"
#include "walks/cc/state.h"
#include "walks/walk.h"

int max_tries = 10000;
int max_flips = 2000000000;
int tries;
int step;

double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static bool refuted(const walk& w) { return w.refuted && w.refuted(); }
static bool failed(const walk& w) { return w.failure && w.failure(); }

// What the search reports between chunks: the verbose figures and progress
// line, or the hook of a worker of the parallel mode.
static progress_hook progress_reporter;

void report_progress_to(progress_hook hook) { progress_reporter = hook; }

static try_start_hook try_starter;

void start_tries_with(try_start_hook hook) { try_starter = hook; }

static void progress(const walk& w, double t) {
  if (progress_reporter)
    progress_reporter(w, tries, flips_so_far());
  else
    note_chunk(w, t);
}

// The flips of the next chunk.  A chunk is sized from the cost of the last
// one, so that it takes about CHUNK_SECONDS whatever a flip costs: the stop
// signal and the time limit then take effect within a few milliseconds,
// while the look at the clock and the flag costs nothing per flip.  Where
// the chunks end changes nothing in the course of the run.
static int chunk_flips;

static void size_next_chunk(int flips, double seconds) {
  long long next = 2 * (long long)chunk_flips;
  if (seconds > 0) {
    double fitting = (double)flips * (CHUNK_SECONDS / seconds);
    if (fitting < (double)next) next = (long long)fitting;
  }
  if (next < 1) next = 1;
  if (next > MAX_CHUNK_FLIPS) next = MAX_CHUNK_FLIPS;
  chunk_flips = (int)next;
}

// One try's steps, up to the budget, in chunks.  Returns false when a stop
// signal ended it early; a try that reached an answer is never cut short.
static bool search_try(const walk& w, bool verbose, int budget) {
  double t = now();
  while (step < budget && w.unsat_count() != 0 && !refuted(w) && !failed(w)) {
    if (search_stop_signal()) return false;
    int from = step;
    int limit = budget - step > chunk_flips ? step + chunk_flips : budget;
    w.search(limit, verbose);
    double end = now();
    size_next_chunk(step - from, end - t);
    t = end;
    if (verbose || progress_reporter) progress(w, t);
  }
  return true;
}

tries_result run_tries(const run_options& o) {
  const walk& w = *o.walk;
  max_flips = w.flip_budgets ? o.cutoff : INT_MAX;
  max_tries = w.flip_budgets ? o.tries - 1 : INT_MAX - 1;
  chunk_flips = 1;
  for (tries = 0; tries <= max_tries; tries++) {
    if (search_stop_signal()) return STOPPED;
    if (!try_starter || !try_starter(w, tries)) w.start_try();
    step = 0;
    note_try_start(w, o.verbose);
    bool whole = search_try(w, o.verbose, max_flips);
    note_try_end(step);
    if (!whole) return STOPPED;
    if (refuted(w)) return NO_MODEL;
    // A walk whose engine the same signal stopped is stopped, not failed.
    if (failed(w)) return search_stop_signal() ? STOPPED : FAILED;
    if (w.unsat_count() == 0) {
      if (verify_sol(w.model()) == 1) return FOUND_MODEL;
      say("c Sorry, something is wrong.");
    }
    if (o.verbose) progress(w, now());
  }
  return BUDGET_SPENT;
}

int answer(const run_options& o, const char* status_line, int competition_status,
           int stop, bool model) {
  begin_output();  // a model goes out whole with its status line
  say_last("%s", status_line);
  if (model && !o.no_model) print_solution(o.walk->model());
  end_output();
  if (stop && stop != SIGALRM) end_run_by_signal(stop);
  free_memory();
  return o.competition ? competition_status : 0;
}

// An answer of no model before any search.  In the parallel mode it is the
// first seed's, after its "c portfolio:" line and the lines held for it.
static int answer_no_model(const run_options& o, const char* reason) {
  stop_time_limit();
  begin_output();
  if (o.jobs >= 0) say_answer_before_workers(o);
  if (reason) say("%s", reason);
  if (o.verbose) say_summary(0);
  int status = answer(o, "s UNSATISFIABLE", 20, 0, false);
  end_output();
  return status;
}

// Read, propagate and build: returns -1 when the search may begin, else the
// exit status of the run, which has ended.
static int prepare_run(const run_options& o) {
  if (o.verbose) say_header(o);
  if (build_instance(o.file) == 0) {
    say_last("Invalid filename: %s", shown_path(o.file));
    return 255;
  }
  assert(store_sound(false));
  if (o.verbose) {
    say_instance(o.file);
    if (o.jobs < 0) say("c seed %d", o.seed);
  }
  if (first_empty_clause >= 0) {
    char reason[96];
    snprintf(reason, sizeof reason, "c clause %d is empty, so the formula has no model",
             first_empty_clause);
    return answer_no_model(o, reason);
  }
  // The mode's lines of the propagation belong to every seed's run: they
  // are kept until a worker answers.
  if (o.jobs >= 0) hold_output_before_workers();
  if (unitclause_queue_end_pointer > 0) preprocess();
  assert(store_sound(true));
  if (fix_conflicts > 0 && propagation_refutes())
    return answer_no_model(o, o.verbose ? "c unit propagation refutes the formula" : nullptr);
  // Nothing before the first try draws a random number: seeding after the
  // build gives the course of seeding first, and one build serves every
  // seed of the parallel mode.
  if (o.jobs >= 0)
    build_listed_walks(o);
  else
    o.walk->build();
  return -1;
}

// The search of one seed and its answer; returns the exit status.
static int search_run(const run_options& o) {
  const walk& w = *o.walk;
  w.seed((unsigned)o.seed);
  if (o.verbose && w.verbose_line) say("c %s", w.verbose_line());

  note_search_start(now());
  begin_search(o.verbose || w.end);
  tries_result result = run_tries(o);
  if (w.end) w.end();
  end_search();
  // An ending signal that came while the search was told to stop ends the
  // run after its last lines, as one that comes during them does.
  int stop = search_stop_signal();
  if (o.verbose) say_summary(result == STOPPED ? stop : 0, &w);
  if (result == FAILED) {
    say_last("%s", w.failure());
    free_memory();
    return 255;
  }
  if (result == FOUND_MODEL) return answer(o, "s SATISFIABLE", 10, stop, true);
  if (result == NO_MODEL) return answer(o, "s UNSATISFIABLE", 20, stop, false);
  return answer(o, "s UNKNOWN", 0, stop, false);
}

int run_solver(const run_options& o) {
  verbose_begin_run();
  int status = prepare_run(o);
  if (status >= 0) return status;
  return o.jobs >= 0 ? run_parallel(o) : search_run(o);
}

int solver_main(int argc, char** argv) {
  install_signal_endings();
  run_options o;
  int status = parse_options(argc, argv, &o);
  if (status >= 0) return finish_output(status);
  if (!o.file) {
    say_last("c usage: %s <instance.cnf|-> [<seed>]  (seed: a 32-bit decimal "
             "integer, %d when it is left out)",
             argc > 0 ? argv[0] : "solver", DEFAULT_SEED);
    return finish_output(255);
  }
  if (o.time_limit > 0) arm_time_limit(o.time_limit);
  return finish_output(run_solver(o));
}
