// The driver: the order of the phases of a run, the loop of tries and the
// flip loop of one try, the endings by answer, time limit and signal, and
// the comment lines of a verbose run.
#include <signal.h>
#include <time.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "System.h"

#include "driver.h"
#include "options.h"
#include "parallel.h"
#include "solver.h"
#include "tuning.h"

int max_tries = 10000;
int max_flips = 2000000000;
int tries;
int step;

// The seed when the command line gives none, so that a run stays repeatable.
constexpr int DEFAULT_SEED = 1;

// The seed as "%d" reads it: leading white space, an optional sign, decimal
// digits, and the scan stops at the first other character.  Returns 0 when
// the text does not begin with an integer or the integer exceeds 32 bits.
static int scan_seed(const char* text, int* seed) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  const char* digits = p;
  if (*digits == '+' || *digits == '-') digits++;
  if (*digits < '0' || *digits > '9') return 0;
  errno = 0;
  char* end;
  long long value = strtoll(p, &end, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
  *seed = (int)value;
  return 1;
}

double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// What a verbose run reports: the times and the flips of the tries before
// the current one.
double run_start;
static double search_start, last_progress;
static long long flips_before;

static double per_second(long long flips, double seconds) {
  return seconds > 0 ? (double)flips / seconds : 0;
}

static void say_header(const run_options& o) {
  const walk& w = *o.walk;
  say("c %s", version_text());
  if (o.jobs < 0)
    say("c walk %s: %s", w.name, w.description);
  else
    for (int k = 0; k < o.listed_walks; k++)
      say("c walk %s: %s", o.walk_list[k]->name, o.walk_list[k]->description);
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

static void maybe_say_progress(const walk& w, long long flips) {
  double t = now();
  if (t - last_progress < 1.0) return;
  last_progress = t;
  char fewest[48] = "";
  if (w.fewest_unsat) snprintf(fewest, sizeof fewest, ", fewest unsat %d", w.fewest_unsat());
  say("c progress: try %d, flips %lld, %.0f flips/s%s, %.1f s, memory %.1f MB", tries, flips,
      per_second(flips, t - search_start), fewest, t - run_start, System::memUsed());
}

// The summary comes before the status line.  `tries_made` counts the
// current try.
static void say_summary(const walk& w, int tries_made, int stop) {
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
  if (w.summary_line) say("c %s", w.summary_line());
}

static bool refuted(const walk& w) { return w.refuted && w.refuted(); }
static bool failed(const walk& w) { return w.failure && w.failure(); }

// What the search reports between chunks: the verbose progress line, or
// the hook of a worker of the parallel mode.
static progress_hook progress_reporter;

void report_progress_to(progress_hook hook) { progress_reporter = hook; }

static try_start_hook try_starter;

void start_tries_with(try_start_hook hook) { try_starter = hook; }

// `flips`: of the run so far, the current try's included.
static void progress(const walk& w, long long flips) {
  if (progress_reporter)
    progress_reporter(w, tries, flips);
  else
    maybe_say_progress(w, flips);
}

// One try's steps, up to the budget, in chunks of CHUNK_FLIPS, so that the
// look at the clock, the stop signal and the progress costs nothing per
// step and changes nothing in the course of the run.  Returns false when a
// stop signal ended it early; a try that reached an answer is never cut
// short.
static bool search_try(const walk& w, bool verbose, int budget) {
  step = 0;
  while (step < budget && w.unsat_count() != 0 && !refuted(w) && !failed(w)) {
    if (search_stop_signal()) return false;
    int limit = budget - step > CHUNK_FLIPS ? step + CHUNK_FLIPS : budget;
    w.search(limit, verbose);
    if (verbose || progress_reporter) progress(w, flips_before + step);
  }
  return true;
}

static int tries_made;

tries_result run_tries(const run_options& o) {
  const walk& w = *o.walk;
  max_flips = w.flip_budgets ? o.cutoff : INT_MAX;
  max_tries = w.flip_budgets ? o.tries - 1 : INT_MAX - 1;
  for (tries = 0; tries <= max_tries; tries++) {
    if (search_stop_signal()) return STOPPED;
    tries_made++;
    if (!try_starter || !try_starter(w, tries)) w.start_try();
    bool whole = search_try(w, o.verbose, max_flips);
    flips_before += step;
    if (!whole) return STOPPED;
    if (refuted(w)) return NO_MODEL;
    // A walk whose engine the same signal stopped is stopped, not failed.
    if (failed(w)) return search_stop_signal() ? STOPPED : FAILED;
    if (w.unsat_count() == 0) {
      if (verify_sol(w.model()) == 1) return FOUND_MODEL;
      say("c Sorry, something is wrong.");
    }
    if (o.verbose) progress(w, flips_before);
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

// Read, propagate and build: returns -1 when the search may begin, with the
// seed in *seed, else the exit status of the run, which has ended.
static int prepare_run(const run_options& o, int* seed) {
  if (o.verbose) say_header(o);
  if (build_instance(o.file) == 0) {
    say_last("Invalid filename: %s", shown_path(o.file));
    return 255;
  }
  assert(store_sound(false));
  *seed = DEFAULT_SEED;
  if (o.seed_text && !scan_seed(o.seed_text, seed)) {
    say_last("c error: the seed '%s' is not a 32-bit decimal integer",
             shown_argument(o.seed_text));
    return 255;
  }
  if (o.verbose) {
    say_instance(o.file);
    if (o.jobs < 0) say("c seed %d", *seed);
  }
  if (first_empty_clause >= 0) {
    stop_time_limit();
    begin_output();
    if (o.jobs >= 0) say_portfolio_line(o, first_parallel_seed(o, *seed), o.walk);
    say("c clause %d is empty, so the formula has no model", first_empty_clause);
    int status = answer(o, "s UNSATISFIABLE", 20, 0, false);
    end_output();
    return status;
  }
  // The mode's lines of the propagation belong to every seed's run: they
  // are kept until a worker answers.
  if (o.jobs >= 0) hold_output_before_workers();
  if (unitclause_queue_end_pointer > 0) preprocess();
  assert(store_sound(true));
  // Nothing before the first try draws a random number: seeding after the
  // build gives the course of seeding first, and one build serves every
  // seed of the parallel mode.
  o.walk->build();
  if (o.jobs >= 0)
    for (int k = 1; k < o.listed_walks; k++) o.walk_list[k]->build();
  return -1;
}

// The search of one seed and its answer; returns the exit status.
static int search_run(const run_options& o, int seed) {
  const walk& w = *o.walk;
  w.seed((unsigned)seed);
  if (o.verbose && w.verbose_line) say("c %s", w.verbose_line());

  search_start = last_progress = now();
  begin_search(o.verbose || w.end);
  tries_result result = run_tries(o);
  if (w.end) w.end();
  end_search();
  // An ending signal that came while the search was told to stop ends the
  // run after its last lines, as one that comes during them does.
  int stop = search_stop_signal();
  if (o.verbose) say_summary(w, tries_made, result == STOPPED ? stop : 0);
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
  int seed;
  int status = prepare_run(o, &seed);
  if (status >= 0) return status;
  return o.jobs >= 0 ? run_parallel(o, seed) : search_run(o, seed);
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
