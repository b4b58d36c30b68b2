// Whole-structure checks of the store for the asserts at the boundaries of
// a run's phases: after reading and after propagation.  Each walks
// everything once, so they are called only from assert(), never in the
// flip loop; a build with NDEBUG skips them.
#include <cstdlib>

#include "formula/invariants.h"

#include "formula/store.h"

namespace {

bool record_sound(const literal& l, int c) {
  return l.clause_index == c && l.var_index >= 1 && l.var_index <= num_vars &&
         (l.polarity == 0 || l.polarity == 1);
}

}  // namespace

bool store_sound(bool propagated) {
  if (num_vars < 0 || num_vars >= MAX_VARS || num_clauses < 0 || num_clauses >= MAX_CLAUSES)
    return false;
  // Every clause that counts (all as read, the live ones after propagation)
  // holds records of its own, then its sentinel; after propagation no live
  // clause holds a fixed variable.
  long long literals = 0;
  int units = 0;
  for (int c = 0; c < num_clauses; c++) {
    if (propagated && clause_delete[c] == 1) continue;
    const literal* lits = clause_lit[c];
    int n = clause_lit_count[c];
    if (!lits || n < 0) return false;
    for (int j = 0; j < n; j++) {
      if (!record_sound(lits[j], c)) return false;
      if (propagated && fix[lits[j].var_index] == 1) return false;
    }
    if (lits[n].var_index != 0 || lits[n].clause_index != -1) return false;
    if (!propagated && n == 1) units++;
    literals += n;
  }
  if (!propagated && (units != unitclause_queue_end_pointer || (units > 0) != (simplify == 1)))
    return false;
  // Every occurrence list holds occurrences of its variable in clauses that
  // count, then its sentinel, and together they hold every literal.
  long long occurrences = 0;
  for (int v = 1; v <= num_vars; v++) {
    const literal* occ = var_lit[v];
    int n = var_lit_count[v];
    if (!occ || n < 0) return false;
    for (int k = 0; k < n; k++) {
      int c = occ[k].clause_index;
      if (c < 0 || c >= num_clauses || occ[k].var_index != v) return false;
      if (propagated && clause_delete[c] == 1) return false;
    }
    if (occ[n].clause_index != -1) return false;
    occurrences += n;
  }
  return occurrences == literals;
}
