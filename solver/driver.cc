// The driver: the order of the phases of a run, the loop of tries and the
// chunks of flips of one try, and the endings by answer, time limit and
// signal.  The comment lines of a verbose run are verbose.cc's.
#include <signal.h>
#include <time.h>

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "options.h"
#include "solver.h"
#include "tuning.h"
#include "verbose.h"

int max_tries = 10000;
int max_flips = 2000000000;
int tries;
int step;

// Seconds on the monotonic clock.
static double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static bool refuted(const walk& w) { return w.refuted && w.refuted(); }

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
  step = 0;
  double t = now();
  while (step < budget && w.unsat_count() != 0 && !refuted(w)) {
    if (search_stop_signal()) return false;
    int from = step;
    int limit = budget - step > chunk_flips ? step + chunk_flips : budget;
    w.search(limit, verbose);
    double end = now();
    size_next_chunk(step - from, end - t);
    t = end;
    if (verbose) note_chunk(w, t);
  }
  return true;
}

// How the tries end: with a model that passed the check, with the walk's
// proof that there is none, with every try's flips spent, or stopped by the
// time limit or a signal.
enum tries_result { FOUND_MODEL, NO_MODEL, BUDGET_SPENT, STOPPED };

static tries_result run_tries(const run_options& o) {
  const walk& w = *o.walk;
  max_flips = w.flip_budgets ? o.cutoff : INT_MAX;
  max_tries = w.flip_budgets ? o.tries - 1 : INT_MAX - 1;
  chunk_flips = 1;
  for (tries = 0; tries <= max_tries; tries++) {
    if (search_stop_signal()) return STOPPED;
    w.start_try();
    step = 0;
    note_try_start(w, o.verbose);
    bool whole = search_try(w, o.verbose, max_flips);
    note_try_end(step);
    if (!whole) return STOPPED;
    if (refuted(w)) return NO_MODEL;
    if (w.unsat_count() == 0) {
      if (verify_sol(w.model()) == 1) return FOUND_MODEL;
      say("c Sorry, something is wrong.");
    }
    if (o.verbose) note_chunk(w, now());
  }
  return BUDGET_SPENT;
}

// The answer of the run, with what ends it: its exit status, or the end
// by a signal that came while the search was told to stop.
static int answer(const run_options& o, const char* status_line, int competition_status,
                  int stop, bool model) {
  begin_output();  // a model goes out whole with its status line
  say_last("%s", status_line);
  if (model && !o.no_model) print_solution(o.walk->model());
  end_output();
  if (stop && stop != SIGALRM) end_run_by_signal(stop);
  free_memory();
  return o.competition ? competition_status : 0;
}

int run_solver(const run_options& o) {
  const walk& w = *o.walk;
  verbose_begin_run();
  if (o.verbose) say_header(o);
  if (build_instance(o.file) == 0) {
    say_last("Invalid filename: %s", shown_path(o.file));
    return 255;
  }
  assert(store_sound(false));
  const int seed = o.seed;
  if (o.verbose) {
    say_instance(o.file);
    say("c seed %d", seed);
  }
  if (first_empty_clause >= 0) {
    stop_time_limit();
    begin_output();
    say("c clause %d is empty, so the formula has no model", first_empty_clause);
    if (o.verbose) say_summary(0);
    int status = answer(o, "s UNSATISFIABLE", 20, 0, false);
    end_output();
    return status;
  }
  if (unitclause_queue_end_pointer > 0) preprocess();
  assert(store_sound(true));
  if (fix_conflicts > 0 && propagation_refutes()) {
    stop_time_limit();
    if (o.verbose) {
      say("c unit propagation refutes the formula");
      say_summary(0);
    }
    return answer(o, "s UNSATISFIABLE", 20, 0, false);
  }
  // Nothing before the first try draws a random number: seeding after the
  // build gives the course of seeding first.
  w.build();
  w.seed((unsigned)seed);
  if (o.verbose && w.verbose_line) say("c %s", w.verbose_line());

  note_search_start(now());
  begin_search(o.verbose);
  tries_result result = run_tries(o);
  end_search();
  // An ending signal that came while the search was told to stop ends the
  // run after its last lines, as one that comes during them does.
  int stop = search_stop_signal();
  if (o.verbose) say_summary(result == STOPPED ? stop : 0);
  if (result == FOUND_MODEL) return answer(o, "s SATISFIABLE", 10, stop, true);
  if (result == NO_MODEL) return answer(o, "s UNSATISFIABLE", 20, stop, false);
  return answer(o, "s UNKNOWN", 0, stop, false);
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
