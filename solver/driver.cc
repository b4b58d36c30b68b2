// The driver: the order of the phases of a run, the loop of tries and the
// flip loop of one try, the endings by answer, time limit and signal, and
// the comment lines of a verbose run.
#include <signal.h>
#include <time.h>

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "System.h"

#include "options.h"
#include "solver.h"
#include "tuning.h"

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

// What a verbose run reports: the times and the flips of the tries before
// the current one.
static double run_start, search_start, last_progress;
static long long flips_before;

static double per_second(long long flips, double seconds) {
  return seconds > 0 ? (double)flips / seconds : 0;
}

static void say_header(const run_options& o) {
  const walk& w = *o.walk;
  say("c %s", version_text());
  say("c walk %s: %s", w.name, w.description);
  char limit[64] = "no time limit";
  if (o.time_limit > 0) snprintf(limit, sizeof limit, "time limit %g s", o.time_limit);
  if (w.flip_budgets)
    say("c at most %d tries of %d flips, %s", o.tries, o.cutoff, limit);
  else
    say("c no flip budgets for this walk, %s", limit);
}

static void say_instance(const char* file) {
  long long literals = 0;
  int longest = 0;
  for (int c = 0; c < num_clauses; c++) {
    literals += clause_lit_count[c];
    if (clause_lit_count[c] > longest) longest = clause_lit_count[c];
  }
  say("c read %s in %.3f s", shown_path(file), now() - run_start);
  say("c variables %d, clauses %d, literals %lld, longest clause %d, "
      "unit clauses %d",
      num_vars, num_clauses, literals, longest, unitclause_queue_end_pointer);
  say("c memory %.1f MB", System::memUsed());
}

static void maybe_say_progress(const walk& w) {
  double t = now();
  if (t - last_progress < 1.0) return;
  last_progress = t;
  long long flips = flips_before + step;
  say("c progress: try %d, flips %lld, %.0f flips/s, fewest unsat %d, "
      "%.1f s, memory %.1f MB",
      tries, flips, per_second(flips, t - search_start), w.fewest_unsat(),
      t - run_start, System::memUsed());
}

// The summary comes before the status line.  `tries_made` counts the
// current try.
static void say_summary(int tries_made, int stop) {
  double t = now();
  long long flips = flips_before;
  if (stop == SIGALRM)
    say("c summary: stopped by the time limit");
  else if (stop)
    say("c summary: stopped by signal %d", stop);
  say("c summary: tries %d, flips %lld, %.0f flips/s", tries_made, flips,
      per_second(flips, t - search_start));
  say("c summary: search %.3f s, total %.3f s, peak memory %.0f MB",
      t - search_start, t - run_start, System::memUsedPeak());
}

static bool refuted(const walk& w) { return w.refuted && w.refuted(); }

// One try's steps, up to the budget, in chunks of CHUNK_FLIPS, so that the
// look at the clock, the stop signal and the progress costs nothing per
// step and changes nothing in the course of the run.  Returns false when a
// stop signal ended it early; a try that reached an answer is never cut
// short.
static bool search_try(const walk& w, bool verbose, int budget) {
  step = 0;
  while (step < budget && w.unsat_count() != 0 && !refuted(w)) {
    if (search_stop_signal()) return false;
    int limit = budget - step > CHUNK_FLIPS ? step + CHUNK_FLIPS : budget;
    w.search(limit, verbose);
    if (verbose) maybe_say_progress(w);
  }
  return true;
}

// How the tries end: with a model that passed the check, with the walk's
// proof that there is none, with every try's flips spent, or stopped by the
// time limit or a signal.
enum tries_result { FOUND_MODEL, NO_MODEL, BUDGET_SPENT, STOPPED };

static int tries_made;

static tries_result run_tries(const run_options& o) {
  const walk& w = *o.walk;
  max_flips = w.flip_budgets ? o.cutoff : INT_MAX;
  max_tries = w.flip_budgets ? o.tries - 1 : INT_MAX - 1;
  for (tries = 0; tries <= max_tries; tries++) {
    if (search_stop_signal()) return STOPPED;
    tries_made++;
    w.start_try();
    bool whole = search_try(w, o.verbose, max_flips);
    flips_before += step;
    if (!whole) return STOPPED;
    if (refuted(w)) return NO_MODEL;
    if (w.unsat_count() == 0) {
      if (verify_sol(w.model()) == 1) return FOUND_MODEL;
      say("c Sorry, something is wrong.");
    }
    if (o.verbose) maybe_say_progress(w);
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
      say_summary(0, 0);
    }
    return answer(o, "s UNSATISFIABLE", 20, 0, false);
  }
  // Nothing before the first try draws a random number: seeding after the
  // build gives the course of seeding first.
  w.build();
  w.seed((unsigned)seed);
  if (o.verbose && w.verbose_line) say("c %s", w.verbose_line());

  search_start = last_progress = now();
  begin_search(o.verbose);
  tries_result result = run_tries(o);
  end_search();
  // An ending signal that came while the search was told to stop ends the
  // run after its last lines, as one that comes during them does.
  int stop = search_stop_signal();
  if (o.verbose) say_summary(tries_made, result == STOPPED ? stop : 0);
  if (result == FOUND_MODEL) return answer(o, "s SATISFIABLE", 10, stop, true);
  if (result == NO_MODEL) return answer(o, "s UNSATISFIABLE", 20, stop, false);
  return answer(o, "s UNKNOWN", 0, stop, false);
}

int solver_main(int argc, char** argv) {
  run_start = now();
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
