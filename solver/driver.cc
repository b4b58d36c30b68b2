// The driver: the order of the phases of a run, the loop of tries and the
// flip loop of one try, the endings by answer, time limit and signal, and
// the comment lines of a verbose run.
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "System.h"

#include "options.h"
#include "solver.h"
#include "walk_prob.h"

int max_tries = 10000;
int max_flips = 2000000000;
int tries;
int step;
int fewest_unsat;

// The seed when the command line gives none, so that a run stays repeatable.
constexpr int DEFAULT_SEED = 1;

void local_search(int budget) {
  step = 0;
  while (step < budget && unsat_stack_fill_pointer != 0) {
    int v = pick_var();
    flip(v);
    time_stamp[v] = step;
    step++;
  }
}

static void flush_line() {
  if (fflush(stdout) != 0) note_output_error(errno);
}

static void say(const char* line) {
  begin_output();
  printf("%s\n", line);
  flush_line();
  end_output();
}

static void say_status(const char* line) {
  begin_output();
  say(line);
  note_status_printed();
  end_output();
}

// The last line of a run that ends early: an error, or the answer without
// a search.  A signal after it adds no status line.
__attribute__((format(printf, 1, 2))) static void say_last(
    const char* format, ...) {
  begin_output();
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  flush_line();
  note_status_printed();
  end_output();
}

// A path as given, with control bytes as '?' so that the line that shows it
// stays one line; every other byte is kept.
static void put_path(const char* path) {
  for (const char* p = path; *p; p++) {
    unsigned char b = (unsigned char)*p;
    putchar(b < 32 || b == 127 ? '?' : b);
  }
}

static void say_invalid_filename(const char* path) {
  begin_output();
  fputs("Invalid filename: ", stdout);
  put_path(path);
  putchar('\n');
  flush_line();
  note_status_printed();
  end_output();
}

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

// Flips between two looks at the clock, the stop flag and the progress:
// the flip loop runs in chunks of this many, so that the look costs nothing
// per flip and changes nothing in the course of the run.
constexpr int CHUNK_FLIPS = 1 << 14;

// The flip loop of one try in the default walk, from the current step up to
// `limit`.  With `track`, the fewest unsatisfied clauses of the try are kept
// in fewest_unsat; without it the loop is exactly local_search's.
template <bool track>
static void flip_until(int limit) {
  while (step < limit && unsat_stack_fill_pointer != 0) {
    int v = pick_var();
    flip(v);
    time_stamp[v] = step;
    step++;
    if (track && unsat_stack_fill_pointer < fewest_unsat)
      fewest_unsat = unsat_stack_fill_pointer;
  }
}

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

// A comment line of a verbose run, written whole.
__attribute__((format(printf, 1, 2))) static void comment(const char* format, ...) {
  begin_output();
  fputs("c ", stdout);
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  putchar('\n');
  flush_line();
  end_output();
}

static void say_header(const run_options& o) {
  comment("%s", version_text());
  comment("walk %s", o.walk == WALK_PROB
                         ? "prob: break-only probability walk"
                         : "cc: configuration checking with clause weighting");
  if (o.time_limit > 0)
    comment("at most %d tries of %d flips, time limit %g s", o.tries, o.cutoff,
            o.time_limit);
  else
    comment("at most %d tries of %d flips, no time limit", o.tries, o.cutoff);
}

static void say_instance(const char* file) {
  long long literals = 0;
  int longest = 0;
  for (int c = 0; c < num_clauses; c++) {
    literals += clause_lit_count[c];
    if (clause_lit_count[c] > longest) longest = clause_lit_count[c];
  }
  begin_output();
  fputs("c read ", stdout);
  put_path(file);
  printf(" in %.3f s\n", now() - run_start);
  flush_line();
  end_output();
  comment("variables %d, clauses %d, literals %lld, longest clause %d, "
          "unit clauses %d",
          num_vars, num_clauses, literals, longest, unitclause_queue_end_pointer);
  comment("memory %.1f MB", System::memUsed());
}

static void maybe_say_progress() {
  double t = now();
  if (t - last_progress < 1.0) return;
  last_progress = t;
  long long flips = flips_before + step;
  comment("progress: try %d, flips %lld, %.0f flips/s, fewest unsat %d, "
          "%.1f s, memory %.1f MB",
          tries, flips, per_second(flips, t - search_start), fewest_unsat,
          t - run_start, System::memUsed());
}

// The summary comes before the status line.  `tries_made` counts the
// current try.
static void say_summary(int tries_made, int stop) {
  double t = now();
  long long flips = flips_before;
  if (stop == SIGALRM)
    comment("summary: stopped by the time limit");
  else if (stop)
    comment("summary: stopped by signal %d", stop);
  comment("summary: tries %d, flips %lld, %.0f flips/s", tries_made, flips,
          per_second(flips, t - search_start));
  comment("summary: search %.3f s, total %.3f s, peak memory %.0f MB",
          t - search_start, t - run_start, System::memUsedPeak());
}

// One try's flips, up to the budget, in chunks.  Returns false when a stop
// signal ended it early; a try that reached a model is never cut short.
static bool search_try(const run_options& o, int budget) {
  step = 0;
  fewest_unsat = unsat_stack_fill_pointer;
  while (step < budget && unsat_stack_fill_pointer != 0) {
    if (search_stop_signal()) return false;
    int limit = budget - step > CHUNK_FLIPS ? step + CHUNK_FLIPS : budget;
    if (o.walk == WALK_PROB)
      prob_search(limit, o.verbose);
    else if (o.verbose)
      flip_until<true>(limit);
    else
      flip_until<false>(limit);
    if (o.verbose) maybe_say_progress();
  }
  return true;
}

// How the tries end: with a model that passed the check, with every try's
// flips spent, or stopped by the time limit or a signal.
enum tries_result { FOUND_MODEL, BUDGET_SPENT, STOPPED };

static int tries_made;

static tries_result run_tries(const run_options& o) {
  max_flips = o.cutoff;
  max_tries = o.tries - 1;
  for (tries = 0; tries <= max_tries; tries++) {
    if (search_stop_signal()) return STOPPED;
    tries_made++;
    if (o.walk == WALK_PROB) {
      prob_init();
    } else {
      set_clause_weighting();
      init();
    }
    bool whole = search_try(o, max_flips);
    flips_before += step;
    if (!whole) return STOPPED;
    if (unsat_stack_fill_pointer == 0) {
      if (verify_sol() == 1) return FOUND_MODEL;
      say("c Sorry, something is wrong.");
    }
    if (o.verbose) maybe_say_progress();
  }
  return BUDGET_SPENT;
}

static int run(const run_options& o) {
  if (o.verbose) say_header(o);
  if (build_instance(o.file) == 0) {
    say_invalid_filename(o.file);
    return 255;
  }
  int seed = DEFAULT_SEED;
  if (o.seed_text && !scan_seed(o.seed_text, &seed)) {
    say_last("c error: the seed '%s' is not a 32-bit decimal integer\n",
             shown_argument(o.seed_text));
    return 255;
  }
  if (o.verbose) {
    say_instance(o.file);
    comment("seed %d", seed);
  }
  if (first_empty_clause >= 0) {
    stop_time_limit();
    begin_output();
    printf("c clause %d is empty, so the formula has no model\n",
           first_empty_clause);
    flush_line();
    say_status("s UNSATISFIABLE");
    end_output();
    free_memory();
    return o.competition ? 20 : 0;
  }
  srandom((unsigned)seed);
  if (unitclause_queue_end_pointer > 0) preprocess();
  if (o.walk == WALK_PROB) {
    prob_setup((unsigned)seed);
    // The weighting follows from the clause lengths of the live formula.
    if (o.verbose) comment("prob walk weights: %s", prob_describe());
  } else {
    build_neighbor_relation();
  }

  search_start = last_progress = now();
  begin_search(o.verbose);
  tries_result result = run_tries(o);
  end_search();
  // An ending signal that came while the search was told to stop ends the
  // run after its last lines, as one that comes during them does.
  int stop = search_stop_signal();
  if (o.verbose) say_summary(tries_made, result == STOPPED ? stop : 0);
  if (result == FOUND_MODEL) {
    begin_output();  // the model goes out whole with its status line
    say_status("s SATISFIABLE");
    if (!o.no_model) print_solution();
    end_output();
    if (stop && stop != SIGALRM) end_run_by_signal(stop);
    free_memory();
    return o.competition ? 10 : 0;
  }
  say_status("s UNKNOWN");
  if (stop && stop != SIGALRM) end_run_by_signal(stop);
  free_memory();
  return 0;
}

int solver_main(int argc, char** argv) {
  run_start = now();
  install_signal_endings();
  run_options o;
  int status = parse_options(argc, argv, &o);
  if (status >= 0) return finish_output(status);
  if (!o.file) {
    say_last("c usage: %s <instance.cnf|-> [<seed>]  (seed: a 32-bit decimal "
             "integer, %d when it is left out)\n",
             argc > 0 ? argv[0] : "solver", DEFAULT_SEED);
    return finish_output(255);
  }
  if (o.time_limit > 0) arm_time_limit(o.time_limit);
  return finish_output(run(o));
}
