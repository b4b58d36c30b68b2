// The start of a try: all clause weights 1, one draw per non-fixed variable
// for its value (or the values given, for a try that starts from another
// worker's assignment), then the counts, both unsatisfied stacks, the
// scores and the candidate stack derived from that assignment.
#include <cassert>
#include <cstdlib>

#include "formula/store.h"
#include "walks/cc/cc.h"
#include "walks/cc/ranking.h"
#include "walks/cc/state.h"
#include "walks/cc/tuning.h"

// `given` is a template argument so that the drawn start, the one of every
// single run, keeps its loop without a test per variable.
template <bool given>
static void start_state(const unsigned char* values) {
  // The stacks are built afresh, with every position: whatever the rankings
  // held is gone.
  ranking_all_changed();
  for (int c = 0; c < num_clauses; c++) clause_weight[c] = 1;
  unsat_stack_fill_pointer = 0;
  unsatvar_stack_fill_pointer = 0;

  for (int v = 1; v <= num_vars; v++) {
    if (fix[v] == 1) {
      score[v] = -100000;
      cur_soln[v] = fixed_value[v];
      continue;
    }
    int r = given ? values[v] : rand();
    time_stamp[v] = 0;
    conf_change[v] = 1;
    unsat_app_count[v] = 0;
    score[v] = 0;
    cur_soln[v] = r & 1;
  }

  // One pass over the clauses gives the counts, the stacks and the scores,
  // each clause adding its share with its weight 1.  A score is a sum, so
  // clause order gives the same numbers as summing each variable's
  // occurrences.  No live clause holds a fixed variable.
  const lit_code* clauses_end = clause_codes + clause_codes_used;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    const lit_code* lits = clause_lits(c);
    int n = clause_length(c);
    int count = 0, true_vars = 0;
    // The clauses lie in order: ask for the values of the variables a few
    // literals ahead.
    if (lits + INIT_AHEAD < clauses_end) __builtin_prefetch(&cur_soln[lit_var(lits[INIT_AHEAD])]);
    for (int j = 0; j < n; j++) {
      if (cur_soln[lit_var(lits[j])] == lit_sign(lits[j])) {
        count++;
        true_vars ^= lit_var(lits[j]);
      }
    }
    // The XOR of the true literals' variables: the only one when there is
    // one (flip.cc).
    if (count > 0) sat_var[c] = true_vars;
    sat_count[c] = count;
    add_clause_scores(c, lits, n, count, 1, push_unsat_clause, [](int v) {
      if (++unsat_app_count[v] == 1) push_unsat_var<false>(v);
    });
  }

  goodvar_stack_fill_pointer = 0;
  for (int v = 1; v <= num_vars; v++) {
    if (fix[v] == 1) continue;
    already_in_goodvar_stack[v] = 0;
    // With every position recorded, for a try that ranks from its start.
    if (score[v] > 0) push_good<true>(v);
  }
  // Every candidate's score is positive.
  good_stack_unchecked = false;
  ranking_start_try();
  // The flip collects the changed scores for the rankings in lists sized to
  // the instance.
  if (ranking_allowed) flip_lists_reserve();
  assert(search_state_sound());
}

void init() { start_state<false>(nullptr); }

void init_from(const unsigned char* values) { start_state<true>(values); }
