// --walk=auto: a walk entry that chooses, once, in its build, between the
// prob walk and the default walk by the shape of the live formula, and
// then hands every operation to the chosen walk.  Its output is the chosen
// walk's, for the same seed, line for line.
//
// The prob walk is made for uniform random k-SAT near the threshold, where
// it beats the default walk by up to 100 times; elsewhere the default walk
// is the better choice, on structured formulas by up to 1000 times.  A
// uniform length alone is not enough: aim-50-1_6 has only 3-literal
// clauses, at a ratio of 1.6, and the default walk solves it 100 times
// faster.  So the ratio must lie near the length's threshold too (the band
// in tuning.h, measured in bench/README.md).
#include "walk_auto.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "solver.h"
#include "tuning.h"
#include "walk.h"

double ksat_threshold(int k) {
  // Satisfiability thresholds of random k-SAT as computed by the cavity
  // method, for k = 3..10; above, the first terms of their expansion in 2^k.
  static const double known[] = {4.267, 9.931, 21.117, 43.37, 87.79, 176.54, 354.01, 708.92};
  if (k < 3) return 0;
  if (k <= 10) return known[k - 3];
  return ldexp(log(2.0), k) - (1 + log(2.0)) / 2;
}

formula_shape live_formula_shape() {
  formula_shape s = {0, 0, 0, 0, 0, 0, false};
  char* seen = (char*)checked_alloc((size_t)num_vars + 1, "the formula's shape");
  memset(seen, 0, (size_t)num_vars + 1);
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    int length = clause_lit_count[c];
    if (s.clauses == 0 || length < s.shortest) s.shortest = length;
    if (length > s.longest) s.longest = length;
    s.clauses++;
    for (int j = 0; j < length; j++) {
      int v = clause_lit[c][j].var_index;
      if (!seen[v]) {
        seen[v] = 1;
        s.variables++;
      }
    }
  }
  free(seen);
  if (s.variables > 0) s.ratio = (double)s.clauses / s.variables;
  if (s.clauses > 0 && s.shortest == s.longest) s.threshold = ksat_threshold(s.longest);
  s.uniform_random = s.threshold > 0 && s.ratio >= AUTO_RATIO_LOW * s.threshold &&
                     s.ratio <= AUTO_RATIO_HIGH * s.threshold;
  return s;
}

namespace {

const walk* chosen = &cc_walk;
char reason[256];

// Why the shape gives the walk it gives, for -v.
void explain(const formula_shape& s) {
  if (s.clauses == 0)
    snprintf(reason, sizeof reason, "no live clause");
  else if (s.shortest != s.longest)
    snprintf(reason, sizeof reason, "live clauses of %d to %d literals", s.shortest,
                 s.longest);
  else if (s.threshold == 0)
    snprintf(reason, sizeof reason, "every live clause has %d literal%s", s.longest,
                 s.longest == 1 ? "" : "s");
  else
    snprintf(reason, sizeof reason,
             "every live clause has %d literals, %d clauses over %d variables, "
                 "ratio %.2f, %.2f times the threshold %.2f, %s %.2f..%.2f",
                 s.longest, s.clauses, s.variables, s.ratio, s.ratio / s.threshold,
                 s.threshold, s.uniform_random ? "within" : "outside", AUTO_RATIO_LOW,
             AUTO_RATIO_HIGH);
}

void auto_build() {
  formula_shape s = live_formula_shape();
  chosen = s.uniform_random ? &prob_walk : &cc_walk;
  explain(s);
  chosen->build();
}

void auto_seed(unsigned seed) { chosen->seed(seed); }
void auto_start_try() { chosen->start_try(); }
void auto_search(int limit, bool track_fewest) { chosen->search(limit, track_fewest); }
int auto_unsat_count() { return chosen->unsat_count(); }
int auto_fewest_unsat() { return chosen->fewest_unsat(); }
bool auto_refuted() { return chosen->refuted && chosen->refuted(); }
assignment auto_model() { return chosen->model(); }

// The walks it chooses from have no failure, end or summary line: those
// stay nullptr below, so that the driver treats the run as the chosen
// walk's.
// Both walks it chooses from can start a try from a given assignment.
void auto_start_try_from(const unsigned char* values) { chosen->start_try_from(values); }
int auto_fewest_step() { return chosen->fewest_step ? chosen->fewest_step() : -1; }

const char* auto_verbose_line() {
  static char line[512];
  const char* more = chosen->verbose_line ? chosen->verbose_line() : nullptr;
  snprintf(line, sizeof line, "walk auto chose %s: %s%s%s", chosen->name, reason,
           more ? "; " : "", more ? more : "");
  return line;
}

}  // namespace

const walk* auto_choice() { return chosen; }
const char* auto_reason() { return reason; }

// Both walks it chooses from keep the flip budgets.
extern const walk auto_walk = {
    "auto",         "prob on uniform random k-SAT near the threshold, else cc",
    true,           nullptr,
    auto_build,     auto_seed,
    auto_start_try, auto_search,
    auto_unsat_count, auto_fewest_unsat,
    auto_refuted,   auto_model,
    auto_verbose_line, nullptr,
    nullptr,        nullptr,
    auto_fewest_step, auto_start_try_from,
};
