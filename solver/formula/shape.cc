// The shape of the live formula (shape.h): one pass over the live clauses.
#include "formula/shape.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "formula/store.h"

double ksat_threshold(int k) {
  // Satisfiability thresholds of random k-SAT as computed by the cavity
  // method, for k = 3..10; above, the first terms of their expansion in 2^k.
  static const double known[] = {4.267, 9.931, 21.117, 43.37, 87.79, 176.54, 354.01, 708.92};
  if (k < 3) return 0;
  if (k <= 10) return known[k - 3];
  return ldexp(log(2.0), k) - (1 + log(2.0)) / 2;
}

formula_shape live_formula_shape() {
  formula_shape s = {};
  char* seen = (char*)checked_alloc((size_t)num_vars + 1, "the formula's shape");
  memset(seen, 0, (size_t)num_vars + 1);
  long long binary = 0;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    const int length = clause_length(c);
    const lit_code* lits = clause_lits(c);
    if (s.clauses == 0 || length < s.shortest) s.shortest = length;
    if (length > s.longest) s.longest = length;
    s.clauses++;
    s.literals += length;
    binary += length == 2;
    for (int j = 0; j < length; j++) {
      int v = lit_var(lits[j]);
      if (!seen[v]) {
        seen[v] = 1;
        s.variables++;
      }
    }
  }
  free(seen);
  if (s.variables > 0) {
    s.ratio = (double)s.clauses / s.variables;
    s.occurrences = (double)s.literals / s.variables;
  }
  if (s.clauses > 0) s.binary = (double)binary / s.clauses;
  if (s.clauses > 0 && s.shortest == s.longest) s.threshold = ksat_threshold(s.longest);
  s.uniform_random = s.threshold > 0 && s.ratio >= UNIFORM_RATIO_LOW * s.threshold &&
                     s.ratio <= UNIFORM_RATIO_HIGH * s.threshold;
  s.mostly_binary = s.clauses > 0 && s.binary >= MOSTLY_BINARY_SHARE;
  return s;
}
