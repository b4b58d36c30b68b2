// Whole-structure checks for the asserts at the boundaries of a run's
// phases: the store after reading and after propagation, the search state
// after init.  Each walks everything once, so they are called only from
// assert(), never in the flip loop; a build with NDEBUG skips them.
#include <cstdlib>

#include "solver.h"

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

static bool stacks_sound(int* unsat_count);

bool search_state_sound() {
  int* unsat_count = (int*)calloc((size_t)num_vars + 1, sizeof(int));
  if (!unsat_count) return true;  // no room to check in
  bool sound = stacks_sound(unsat_count);
  free(unsat_count);
  return sound;
}

// unsat_count: num_vars + 1 zeros, for the recount.
static bool stacks_sound(int* unsat_count) {
  // The counts of true literals, and the unsatisfied clauses on their stack
  // once each at the positions it records.
  int unsat_clauses = 0;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    const literal* lits = clause_lit[c];
    int count = 0;
    for (int j = 0; j < clause_lit_count[c]; j++)
      if (cur_soln[lits[j].var_index] == lits[j].polarity) count++;
    if (count != sat_count[c]) return false;
    if (count != 0) continue;
    unsat_clauses++;
    int at = index_in_unsat_stack[c];
    if (at < 0 || at >= unsat_stack_fill_pointer || unsat_stack[at] != c) return false;
    for (int j = 0; j < clause_lit_count[c]; j++) unsat_count[lits[j].var_index]++;
  }
  if (unsat_clauses != unsat_stack_fill_pointer) return false;
  // The variables of unsatisfied clauses on theirs, and the candidates
  // marked, each with a positive score.
  int unsat_vars = 0;
  for (int v = 1; v <= num_vars; v++) {
    if (fix[v] == 1) continue;
    if (unsat_count[v] != unsat_app_count[v]) return false;
    if (unsat_count[v] == 0) continue;
    unsat_vars++;
    int at = index_in_unsatvar_stack[v];
    if (at < 0 || at >= unsatvar_stack_fill_pointer || unsatvar_stack[at] != v) return false;
  }
  if (unsat_vars != unsatvar_stack_fill_pointer) return false;
  int marked = 0;
  for (int v = 1; v <= num_vars; v++) marked += fix[v] != 1 && already_in_goodvar_stack[v];
  if (marked != goodvar_stack_fill_pointer) return false;
  for (int i = 0; i < goodvar_stack_fill_pointer; i++) {
    int v = goodvar_stack[i];
    if (v < 1 || v > num_vars || !already_in_goodvar_stack[v] || score[v] <= 0) return false;
  }
  return true;
}
