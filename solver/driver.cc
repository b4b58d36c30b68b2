// The driver: the command line, the order of the phases of a run, the loop
// of tries and the flip loop of one try.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>

#include "solver.h"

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

int solver_main(int argc, char** argv) {
  install_signal_endings();
  if (argc < 2) {
    say_last("c usage: %s <instance.cnf|-> [<seed>]  (seed: a 32-bit decimal "
             "integer, %d when it is left out)\n",
             argc > 0 ? argv[0] : "solver", DEFAULT_SEED);
    return 255;
  }
  if (build_instance(argv[1]) == 0) {
    say_last("Invalid filename: %s\n", argv[1]);
    return 255;
  }
  int seed = DEFAULT_SEED;
  if (argc > 2 && !scan_seed(argv[2], &seed)) {
    // At most forty bytes of it, control bytes as '?', so that the error
    // stays one line.
    char shown[41];
    size_t k = 0;
    for (; argv[2][k] && k < 40; k++) {
      unsigned char b = (unsigned char)argv[2][k];
      shown[k] = b < 32 || b == 127 ? '?' : (char)b;
    }
    shown[k] = 0;
    say_last("c error: the seed '%s%s' is not a 32-bit decimal integer\n",
             shown, argv[2][k] ? "..." : "");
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
    return 0;
  }
  srandom((unsigned)seed);
  if (unitclause_queue_end_pointer > 0) preprocess();
  build_neighbor_relation();

  for (tries = 0; tries <= max_tries; tries++) {
    set_clause_weighting();
    init();
    local_search(max_flips);
    if (unsat_stack_fill_pointer == 0) {
      if (verify_sol() == 1) {
        begin_output();  // the model goes out whole with its status line
        say_status("s SATISFIABLE");
        print_solution();
        end_output();
        free_memory();
        return 0;
      }
      say("c Sorry, something is wrong.");
    }
  }
  say_status("s UNKNOWN");
  free_memory();
  return 0;
}
