// The driver: the command line, the order of the phases of a run, the loop
// of tries and the flip loop of one try.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "solver.h"

int max_tries = 10000;
int max_flips = 2000000000;
int tries;
int step;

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
  printf("%s\n", line);
  fflush(stdout);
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
  if (argc < 2) {
    printf("c usage: %s <instance.cnf> [<seed>]  (seed: a 32-bit decimal "
           "integer, %d when it is left out)\n",
           argc > 0 ? argv[0] : "solver", DEFAULT_SEED);
    fflush(stdout);
    return 255;
  }
  if (build_instance(argv[1]) == 0) {
    printf("Invalid filename: %s\n", argv[1]);
    fflush(stdout);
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
    printf("c error: the seed '%s%s' is not a 32-bit decimal integer\n", shown,
           argv[2][k] ? "..." : "");
    fflush(stdout);
    return 255;
  }
  if (first_empty_clause >= 0) {
    printf("c clause %d is empty, so the formula has no model\n",
           first_empty_clause);
    fflush(stdout);
    say("s UNSATISFIABLE");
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
        say("s SATISFIABLE");
        print_solution();
        free_memory();
        return 0;
      }
      say("c Sorry, something is wrong.");
    }
  }
  say("s UNKNOWN");
  free_memory();
  return 0;
}
