// The default walk's search state as init() leaves it, recounted for the
// asserts: the stacks, the counts and the scores.  Walks everything once,
// so it is called only from assert(), never in the flip loop.
#include <cstdlib>

#include "formula/store.h"
#include "walks/cc/cc.h"
#include "walks/cc/state.h"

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
    const lit_code* lits = clause_lits(c);
    const int n = clause_length(c);
    int count = 0;
    for (int j = 0; j < n; j++)
      if (cur_soln[lit_var(lits[j])] == lit_sign(lits[j])) count++;
    if (count != sat_count[c]) return false;
    if (count != 0) continue;
    unsat_clauses++;
    int at = index_in_unsat_stack[c];
    if (at < 0 || at >= unsat_stack_fill_pointer || unsat_stack[at] != c) return false;
    for (int j = 0; j < n; j++) unsat_count[lit_var(lits[j])]++;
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
