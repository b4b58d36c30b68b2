// Variable selection: the best candidate of the greedy stack; failing that
// the best variable of an unsatisfied clause scoring above the average
// weight; failing that, raise the weights and take the best variable of a
// randomly drawn unsatisfied clause.  Best means the highest score, then the
// smallest time stamp, then the earliest position.
#include <cstdlib>

#include "solver.h"

static inline bool better(int u, int best) {
  return score[u] > score[best] ||
         (score[u] == score[best] && time_stamp[u] < time_stamp[best]);
}

int pick_var() {
  if (goodvar_stack_fill_pointer > 0) {
    int best = goodvar_stack[0];
    for (int i = 1; i < goodvar_stack_fill_pointer; i++) {
      int u = goodvar_stack[i];
      if (better(u, best)) best = u;
    }
    return best;
  }

  if (unsatvar_stack_fill_pointer > 0) {
    int i = 0;
    while (i < unsatvar_stack_fill_pointer &&
           score[unsatvar_stack[i]] <= ave_weight)
      i++;
    if (i < unsatvar_stack_fill_pointer) {
      int best = unsatvar_stack[i];
      for (i++; i < unsatvar_stack_fill_pointer; i++) {
        int u = unsatvar_stack[i];
        if (better(u, best)) best = u;
      }
      return best;
    }
  }

  update_clause_weights();
  int c = unsat_stack[rand() % unsat_stack_fill_pointer];
  const literal* lits = clause_lit[c];
  int best = lits[0].var_index;
  for (int j = 1, n = clause_lit_count[c]; j < n; j++) {
    int u = lits[j].var_index;
    if (better(u, best)) best = u;
  }
  return best;
}
void stacks_changed_by_hand() {}
