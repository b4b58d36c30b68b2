// The start of a try: all clause weights 1, one draw per non-fixed variable
// for its value, then the counts, both unsatisfied stacks, the scores and
// the candidate stack derived from that assignment.
#include <cstdlib>

#include "ranking.h"
#include "solver.h"

void init() {
  for (int c = 0; c < num_clauses; c++) clause_weight[c] = 1;
  unsat_stack_fill_pointer = 0;
  unsatvar_stack_fill_pointer = 0;

  for (int v = 1; v <= num_vars; v++) {
    if (fix[v] == 1) continue;
    int r = rand();
    time_stamp[v] = 0;
    conf_change[v] = 1;
    unsat_app_count[v] = 0;
    cur_soln[v] = r & 1;
  }

  const literal* clauses_end = clause_block + clause_block_records;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    const literal* lits = clause_lit[c];
    int n = clause_lit_count[c];
    int count = 0;
    // The lists lie in clause order: ask for the values of the variables a
    // few records ahead.
    if (lits + 16 < clauses_end) __builtin_prefetch(&cur_soln[lits[16].var_index]);
    for (int j = 0; j < n; j++) {
      if (cur_soln[lits[j].var_index] == lits[j].polarity) {
        count++;
        sat_var[c] = lits[j].var_index;
      }
    }
    sat_count[c] = count;
    if (count == 0) {
      index_in_unsat_stack[c] = unsat_stack_fill_pointer;
      unsat_stack[unsat_stack_fill_pointer++] = c;
      for (const literal* l = lits; l->var_index != 0; l++) {
        int v = l->var_index;
        if (++unsat_app_count[v] == 1) {
          index_in_unsatvar_stack[v] = unsatvar_stack_fill_pointer;
          unsatvar_stack[unsatvar_stack_fill_pointer++] = v;
        }
      }
    }
  }

  const literal* occurrences_end = var_lit_block + var_lit_block_records;
  for (int v = 1; v <= num_vars; v++) {
    if (fix[v] == 1) {
      score[v] = -100000;
      continue;
    }
    int s = 0;
    const literal* occ = var_lit[v];
    for (int k = 0, n = var_lit_count[v]; k < n; k++) {
      int c = occ[k].clause_index;
      // The lists lie one after the other: ask for the counts of the
      // clauses a few records ahead, whichever variable they belong to.
      if (occ + k + 16 < occurrences_end)
        __builtin_prefetch(&sat_count[occ[k + 16].clause_index > 0 ? occ[k + 16].clause_index : 0]);
      if (sat_count[c] == 0)
        s++;
      else if (sat_count[c] == 1 && occ[k].polarity == cur_soln[v])
        s--;
    }
    score[v] = s;
  }

  goodvar_stack_fill_pointer = 0;
  for (int v = 1; v <= num_vars; v++) {
    if (fix[v] == 1) continue;
    if (score[v] > 0) {
      already_in_goodvar_stack[v] = 1;
      index_in_goodvar_stack[v] = goodvar_stack_fill_pointer;
      goodvar_stack[goodvar_stack_fill_pointer++] = v;
    } else {
      already_in_goodvar_stack[v] = 0;
    }
  }
  good_stack_unchecked = false;
  ranking_start_try();
}
