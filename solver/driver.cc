// The driver: the command line, the order of the phases of a run, the loop
// of tries and the flip loop of one try.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>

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

static void say(const char* line) {
  begin_output();
  printf("%s\n", line);
  fflush(stdout);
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
  fflush(stdout);
  note_status_printed();
  end_output();
}

// "Invalid filename: " and the path as given, with control bytes as '?' so
// that the line stays one line; every other byte is kept.
static void say_invalid_filename(const char* path) {
  begin_output();
  fputs("Invalid filename: ", stdout);
  for (const char* p = path; *p; p++) {
    unsigned char b = (unsigned char)*p;
    putchar(b < 32 || b == 127 ? '?' : b);
  }
  putchar('\n');
  fflush(stdout);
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

// One try's flips, up to the budget.
static void search_try(const run_options& o, int budget) {
  step = 0;
  fewest_unsat = unsat_stack_fill_pointer;
  if (o.walk == WALK_PROB)
    prob_search(budget, o.verbose);
  else if (o.verbose)
    flip_until<true>(budget);
  else
    flip_until<false>(budget);
}

int solver_main(int argc, char** argv) {
  install_signal_endings();
  run_options o;
  int status = parse_options(argc, argv, &o);
  if (status >= 0) return status;
  if (!o.file) {
    say_last("c usage: %s <instance.cnf|-> [<seed>]  (seed: a 32-bit decimal "
             "integer, %d when it is left out)\n",
             argc > 0 ? argv[0] : "solver", DEFAULT_SEED);
    return 255;
  }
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
  if (first_empty_clause >= 0) {
    begin_output();
    printf("c clause %d is empty, so the formula has no model\n",
           first_empty_clause);
    fflush(stdout);
    say_status("s UNSATISFIABLE");
    end_output();
    free_memory();
    return o.competition ? 20 : 0;
  }
  srandom((unsigned)seed);
  if (unitclause_queue_end_pointer > 0) preprocess();
  if (o.walk == WALK_PROB)
    prob_setup((unsigned)seed);
  else
    build_neighbor_relation();

  max_flips = o.cutoff;
  max_tries = o.tries - 1;
  for (tries = 0; tries <= max_tries; tries++) {
    if (o.walk == WALK_PROB) {
      prob_init();
    } else {
      set_clause_weighting();
      init();
    }
    search_try(o, max_flips);
    if (unsat_stack_fill_pointer == 0) {
      if (verify_sol() == 1) {
        begin_output();  // the model goes out whole with its status line
        say_status("s SATISFIABLE");
        if (!o.no_model) print_solution();
        end_output();
        free_memory();
        return o.competition ? 10 : 0;
      }
      say("c Sorry, something is wrong.");
    }
  }
  say_status("s UNKNOWN");
  free_memory();
  return 0;
}
