// The search state: the assignment, true-literal counts, weights, scores,
// the three stacks and the per-variable marks, with the invariants that tie
// them together.  init() builds it afresh at the start of every try; flip(),
// the clause weighting and the selection keep it up to date.
#pragma once

#include "store.h"

extern int cur_soln[MAX_VARS];
extern int clause_weight[MAX_CLAUSES];
extern int sat_count[MAX_CLAUSES];
extern int sat_var[MAX_CLAUSES];
extern int score[MAX_VARS];

extern int unsat_stack[MAX_CLAUSES];
extern int unsat_stack_fill_pointer;
extern int index_in_unsat_stack[MAX_CLAUSES];

extern int unsat_app_count[MAX_VARS];
extern int unsatvar_stack[MAX_VARS];
extern int unsatvar_stack_fill_pointer;
extern int index_in_unsatvar_stack[MAX_VARS];

extern int goodvar_stack[MAX_VARS];
extern int goodvar_stack_fill_pointer;
extern int already_in_goodvar_stack[MAX_VARS];

extern int conf_change[MAX_VARS];
extern int time_stamp[MAX_VARS];

// Clause weighting (weighting.cc).
extern int threshold;
extern float p_scale;
extern int scale_ave;
extern float q_scale;
extern int q_init;
extern int ave_weight;
extern int delta_total_weight;

// Driver (driver.cc).
extern int max_tries;
extern int max_flips;
extern int tries;
extern int step;
