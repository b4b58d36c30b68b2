// One step of the search: invert one variable and bring counts, sat_var,
// scores, both unsatisfied stacks, the configuration marks and the candidate
// stack up to date, in time that depends only on the variable's clauses, the
// candidate stack and its neighbours.
#include "solver.h"

static inline void remove_unsat_clause(int c) {
  int last = unsat_stack[--unsat_stack_fill_pointer];
  int at = index_in_unsat_stack[c];
  unsat_stack[at] = last;
  index_in_unsat_stack[last] = at;
}

static inline void push_unsat_clause(int c) {
  index_in_unsat_stack[c] = unsat_stack_fill_pointer;
  unsat_stack[unsat_stack_fill_pointer++] = c;
}

static inline void remove_unsat_var(int v) {
  int last = unsatvar_stack[--unsatvar_stack_fill_pointer];
  int at = index_in_unsatvar_stack[v];
  unsatvar_stack[at] = last;
  index_in_unsatvar_stack[last] = at;
}

static inline void push_unsat_var(int v) {
  index_in_unsatvar_stack[v] = unsatvar_stack_fill_pointer;
  unsatvar_stack[unsatvar_stack_fill_pointer++] = v;
}

void flip(int v) {
  int value = 1 - cur_soln[v];
  cur_soln[v] = value;
  int old_score = score[v];

  for (const literal* occ = var_lit[v]; occ->clause_index >= 0; occ++) {
    int c = occ->clause_index;
    const literal* lits = clause_lit[c];
    int w = clause_weight[c];
    if (occ->polarity == value) {
      int count = ++sat_count[c];
      if (count == 1) {
        sat_var[c] = v;
        for (const literal* l = lits; l->var_index != 0; l++)
          score[l->var_index] -= w;
        remove_unsat_clause(c);
        for (const literal* l = lits; l->var_index != 0; l++) {
          int u = l->var_index;
          if (--unsat_app_count[u] == 0) remove_unsat_var(u);
        }
      } else if (count == 2) {
        score[sat_var[c]] += w;
      }
    } else {
      int count = --sat_count[c];
      if (count == 1) {
        for (const literal* l = lits; l->var_index != 0; l++) {
          if (cur_soln[l->var_index] == l->polarity) {
            sat_var[c] = l->var_index;
            score[l->var_index] -= w;
            break;
          }
        }
      } else if (count == 0) {
        for (const literal* l = lits; l->var_index != 0; l++)
          score[l->var_index] += w;
        push_unsat_clause(c);
        for (const literal* l = lits; l->var_index != 0; l++) {
          int u = l->var_index;
          if (++unsat_app_count[u] == 1) push_unsat_var(u);
        }
      }
    }
  }

  conf_change[v] = 0;
  score[v] = -old_score;

  for (int i = goodvar_stack_fill_pointer - 1; i >= 0; i--) {
    int u = goodvar_stack[i];
    if (score[u] <= 0) {
      already_in_goodvar_stack[u] = 0;
      goodvar_stack[i] = goodvar_stack[--goodvar_stack_fill_pointer];
    }
  }

  for (const int* n = var_neighbor[v]; *n; n++) {
    int u = *n;
    conf_change[u] = 1;
    if (score[u] > 0 && already_in_goodvar_stack[u] == 0) {
      already_in_goodvar_stack[u] = 1;
      goodvar_stack[goodvar_stack_fill_pointer++] = u;
    }
  }
}
