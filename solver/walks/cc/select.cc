// Variable selection: the best candidate of the greedy stack; failing that
// the best variable of an unsatisfied clause scoring above the average
// weight; failing that, raise the weights and take the best variable of a
// randomly drawn unsatisfied clause.  Best means the highest score, then the
// smallest time stamp, then the earliest position (ranks_before, ranking.h).
// Large stacks are ranked by tournament trees instead of being scanned; both
// give the same answer.
#include <cstdlib>

#include "formula/store.h"
#include "walks/cc/cc.h"
#include "walks/cc/ranking.h"
#include "walks/cc/state.h"
#include "walks/cc/tuning.h"

int next_guess;

// Takes u as the guess at the next pick and asks for the entries that lead
// to its lists; the flip asks for the lists themselves once these are in.
static inline void guess_next(int u) {
  next_guess = u;
  if (u) {
    __builtin_prefetch(&occ_offset[u]);
    __builtin_prefetch(&neighbor_offset[u]);
  }
}

// The greedy stage over a non-empty candidate stack by a scan.  With GUESS
// it also keeps the runner-up, for the guess at the next pick.
template <bool GUESS>
static inline int scan_candidates() {
  int best = goodvar_stack[0], second = 0;
  for (int i = 1; i < goodvar_stack_fill_pointer; i++) {
    int u = goodvar_stack[i];
    if (ranks_before(u, best)) {
      if (GUESS) second = best;
      best = u;
    } else if (GUESS && (!second || ranks_before(u, second))) {
      second = u;
    }
  }
  if (GUESS) guess_next(second);
  return best;
}

// The selection by scans: the greedy stage, then the aspiration stage.
// Returns 0 when neither has a variable to offer.
static inline int scan_pick() {
  if (goodvar_stack_fill_pointer > 0) return scan_candidates<false>();
  int i = 0;
  while (i < unsatvar_stack_fill_pointer && score[unsatvar_stack[i]] <= ave_weight) i++;
  if (i == unsatvar_stack_fill_pointer) return 0;
  int best = unsatvar_stack[i];
  for (i++; i < unsatvar_stack_fill_pointer; i++) {
    int u = unsatvar_stack[i];
    if (ranks_before(u, best)) best = u;
  }
  return best;
}

// No candidate and no qualifying variable: raise the weights and take the
// best variable of a randomly drawn unsatisfied clause.
static int weighted_random_pick() {
  update_clause_weights();
  int c = unsat_stack[rand() % unsat_stack_fill_pointer];
  const lit_code* lits = clause_lits(c);
  int best = lit_var(lits[0]);
  for (int j = 1, n = clause_length(c); j < n; j++) {
    int u = lit_var(lits[j]);
    if (ranks_before(u, best)) best = u;
  }
  return best;
}

// The scans, and failing them the weighted random pick.
static inline int scanned_pick() {
  int v = scan_pick();
  return v ? v : weighted_random_pick();
}

// The selection on an instance that may rank: large stacks are read from
// their rankings, small ones scanned.  A function of its own, so that the
// plain selection of small instances keeps its few registers.
__attribute__((noinline)) static int ranked_pick() {
  if (ranking_tuning.mode < 0) ranking_adapt();
  if (ranking_on) {
    int limit = ranking_tuning.scan_limit;
    if (goodvar_stack_fill_pointer > limit) {
      int best = goodvar_stack[ranking_best(good_ranking)];
      guess_next(ranking_runner_up(good_ranking));
      return best;
    }
    if (goodvar_stack_fill_pointer > 0) return scan_candidates<true>();
    // No candidate: the aspiration stage.
    if (unsatvar_stack_fill_pointer > limit) {
      // The best entry qualifies, or none does.
      int best = unsatvar_stack[ranking_best(unsat_ranking)];
      return score[best] > ave_weight ? best : weighted_random_pick();
    }
  }
  return scanned_pick();
}

int pick_var() {
  if (ranking_allowed) return ranked_pick();
  return scanned_pick();
}
