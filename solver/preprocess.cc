// Unit propagation before the search.  The queued unit literals fix their
// variables for the whole run; a true literal deletes its clause, a
// two-literal clause that loses a literal queues the other one and is
// deleted, and a longer clause is shortened in place.  Afterwards the
// occurrence lists are rebuilt from the live clauses, in the same arrays.
#include <cstdio>

#include "solver.h"

// Removes the first literal of variable v from clause c by moving the last
// literal into its place, and returns its position.  The search starts at
// `from`, where the caller knows that no literal of v stands before.
static int remove_literal(int c, int v, int from) {
  literal* lits = clause_lit[c];
  int last = clause_lit_count[c] - 1;
  int j = from;
  while (lits[j].var_index != v) j++;
  lits[j] = lits[last];
  clause_lit_count[c] = last;
  return j;
}

void unit_propagation() {
  unitclause_queue_beg_pointer = 0;
  if (unitclause_queue_end_pointer <= 0) return;
  do {
    const literal& unit = unitclause_queue[unitclause_queue_beg_pointer];
    int v = unit.var_index;
    int value = unit.polarity != 0 ? 1 : 0;
    if (fix[v] == 1) {
      if (value != cur_soln[v]) {
        begin_output();
        printf("c wants to fix a variable twice, forbid.\n");
        fflush(stdout);
        end_output();
      }
    } else {
      cur_soln[v] = value;
      fix[v] = 1;
      // A clause that holds v several times comes that many times in a
      // row.  Each removal leaves no literal of v before the position it
      // freed, so the next one searches on from there: a clause of k
      // repeats costs k steps, not k * k / 2.
      int removed_clause = -1, removed_at = 0;
      const literal* occ = var_lit[v];
      for (int k = 0, n = var_lit_count[v]; k < n; k++) {
        int c = occ[k].clause_index;
        if (clause_delete[c] == 1) continue;
        if (occ[k].polarity == value) {
          clause_delete[c] = 1;
        } else if (clause_lit_count[c] == 2) {
          const literal* lits = clause_lit[c];
          const literal& other = lits[0].var_index == v ? lits[1] : lits[0];
          unitclause_queue[unitclause_queue_end_pointer++] = other;
          clause_delete[c] = 1;
        } else {
          removed_at = remove_literal(c, v, c == removed_clause ? removed_at : 0);
          removed_clause = c;
        }
      }
    }
    unitclause_queue_beg_pointer++;
  } while (unitclause_queue_beg_pointer < unitclause_queue_end_pointer);
}

void preprocess() {
  unit_propagation();
  for (int v = 1; v <= num_vars; v++) var_lit_count[v] = 0;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    literal* lits = clause_lit[c];
    int n = clause_lit_count[c];
    for (int j = 0; j < n; j++) {
      int v = lits[j].var_index;
      var_lit[v][var_lit_count[v]++] = lits[j];
    }
    lits[n].clause_index = -1;
    lits[n].var_index = 0;
  }
  for (int v = 1; v <= num_vars; v++)
    var_lit[v][var_lit_count[v]].clause_index = -1;
}
