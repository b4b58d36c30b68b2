// Clause weighting: the parameters of a try, raising the weights of the
// unsatisfied clauses with the running average, and smoothing all weights in
// single precision once the average passes the threshold.
#include "formula/store.h"
#include "walks/cc/cc.h"
#include "walks/cc/ranking.h"
#include "walks/cc/state.h"

int threshold;
float p_scale;
int scale_ave;
float q_scale;
int q_init;
int ave_weight = 1;
int delta_total_weight;

void set_clause_weighting() {
  threshold = 300;
  p_scale = 0.3f;
  if (q_init == 0) {
    if (ratio <= 15.0) {
      q_scale = 0.0f;
      scale_ave = 0;
    } else {
      q_scale = 0.7f;
      scale_ave = 210;
    }
  } else if (q_scale < 0.5f) {
    q_scale = 0.7f;
    scale_ave = 210;
  } else {
    q_scale = 0.0f;
    scale_ave = 0;
  }
  q_init = 1;
}

// The new weight of a clause: weight * p_scale + scale_ave, each operation
// rounded to single precision, truncated toward zero, at least 1.
static inline int smoothed_weight(int weight) {
  float product = (float)weight * p_scale;
  float sum = product + (float)scale_ave;
  int w = (int)sum;
  return w <= 0 ? 1 : w;
}

void smooth_clause_weights() {
  for (int v = 1; v <= num_vars; v++) score[v] = 0;
  long long total = 0;
  for (int c = 0; c < num_clauses; c++) {
    int w = smoothed_weight(clause_weight[c]);
    clause_weight[c] = w;
    total += w;
    if (clause_delete[c] != 1)
      add_clause_scores(c, clause_lits(c), clause_length(c), sat_count[c], w, [](int) {},
                        [](int) {});
  }
  ave_weight = (int)(total / num_clauses);
  ranking_all_changed();
}

// Every unsatisfied variable gains the number of its unsatisfied clauses,
// each of whose weight went up by one; one that comes to a positive score
// with its configuration changed becomes a candidate.
template <bool RANKED>
static inline void raise_scores() {
  for (int i = 0; i < unsatvar_stack_fill_pointer; i++) {
    int v = unsatvar_stack[i];
    score[v] += unsat_app_count[v];
    if (!RANKED) {
      if (score[v] > 0 && conf_change[v] == 1 && already_in_goodvar_stack[v] == 0)
        push_good<false>(v);
    } else if (already_in_goodvar_stack[v]) {
      ranking_entry_changed(good_ranking, index_in_goodvar_stack[v]);
    } else if (score[v] > 0 && conf_change[v] == 1) {
      push_good<true>(v);
    }
  }
  // Every entry of unsatvar_stack gained.
  if (RANKED) ranking_all_changed(unsat_ranking);
}

// The ranked variant stays a function of its own, so that the plain loop of
// small instances keeps its few registers.
__attribute__((noinline)) static void raise_ranked_scores() { raise_scores<true>(); }

void update_clause_weights() {
  int n = unsat_stack_fill_pointer;
  for (int i = 0; i < n; i++) clause_weight[unsat_stack[i]]++;
  if (ranking_on)
    raise_ranked_scores();
  else
    raise_scores<false>();
  delta_total_weight += n;
  if (delta_total_weight < num_clauses) return;
  delta_total_weight -= num_clauses;
  ave_weight++;
  if (ave_weight > threshold) smooth_clause_weights();
}
