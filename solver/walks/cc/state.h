// The search state: the assignment, true-literal counts, weights, scores,
// the three stacks and the per-variable marks, with the invariants that tie
// them together.  init() builds it afresh at the start of every try; flip(),
// the clause weighting and the selection keep it up to date.
#pragma once

#include "formula/store.h"

// The per-clause and per-variable parts of the state are kept side by side,
// one record per clause and per variable: a flip reaches each of its clauses
// and each variable it updates at a random place, and one cache line then
// brings everything the step reads there.  Each part is still read and
// written as an array of its own name (sat_count[c], score[v]) through a
// view that compiles to a field access.
struct clause_slot {
  int sat_count;
  int clause_weight;
  // While the clause has a true literal, sat_var: the XOR of the variables
  // of its true literals (flip.cc), which is the only one when sat_count
  // is 1; while it has none, index_in_unsat_stack, its position on
  // unsat_stack.  Each is read only in its own time.
  int sat_var_or_place;
};
// What every flip reads of its neighbours comes first, in 11 bytes: of the
// eight places a 24-byte record takes against the 64-byte lines, only one
// splits these fields over two lines.
struct var_slot {
  int score;
  int unsat_app_count;
  unsigned char cur_soln;
  unsigned char conf_change;
  unsigned char already_in_goodvar_stack;
  int time_stamp;
  int index_in_unsatvar_stack;
  int index_in_goodvar_stack;  // position in goodvar_stack, kept while ranking
};
static_assert(sizeof(var_slot) == 24);
extern clause_slot clause_slots[MAX_CLAUSES];
extern var_slot var_slots[MAX_VARS];

// Field of the records at Records, read and written like an array of the
// field's type.
template <auto* Records, auto Field>
struct field_array {
  auto& operator[](long i) const { return Records[i].*Field; }
};
template <int clause_slot::*Field>
using clause_array = field_array<clause_slots, Field>;
template <auto Field>
using var_array = field_array<var_slots, Field>;

inline constexpr clause_array<&clause_slot::sat_count> sat_count{};
inline constexpr clause_array<&clause_slot::sat_var_or_place> sat_var{};
inline constexpr clause_array<&clause_slot::clause_weight> clause_weight{};
inline constexpr clause_array<&clause_slot::sat_var_or_place> index_in_unsat_stack{};
inline constexpr var_array<&var_slot::score> score{};
inline constexpr var_array<&var_slot::cur_soln> cur_soln{};
inline constexpr var_array<&var_slot::conf_change> conf_change{};
inline constexpr var_array<&var_slot::already_in_goodvar_stack> already_in_goodvar_stack{};
inline constexpr var_array<&var_slot::unsat_app_count> unsat_app_count{};
inline constexpr var_array<&var_slot::time_stamp> time_stamp{};
inline constexpr var_array<&var_slot::index_in_unsatvar_stack> index_in_unsatvar_stack{};
inline constexpr var_array<&var_slot::index_in_goodvar_stack> index_in_goodvar_stack{};

extern int unsat_stack[MAX_CLAUSES];
extern int unsat_stack_fill_pointer;

extern int unsatvar_stack[MAX_VARS];
extern int unsatvar_stack_fill_pointer;

extern int goodvar_stack[MAX_VARS];
extern int goodvar_stack_fill_pointer;

// Clause weighting (weighting.cc).
extern int threshold;
extern float p_scale;
extern int scale_ave;
// A toggle, not a factor: 0.7 in a try whose scale_ave is 210, 0 in a try
// whose scale_ave is 0, read only by set_clause_weighting to alternate
// the two from try to try.
extern float q_scale;
extern int q_init;
extern int ave_weight;
extern int delta_total_weight;

// The share of live clause c, of weight w, in the scores: a variable's
// score is what flipping it would gain in the weight of satisfied clauses.
// Every variable of an unsatisfied clause (true_count 0) gains w; the one
// true variable of a clause with one true literal, sat_var[c], loses w.
// init() and the smoothing build the scores from these shares, and the
// flip keeps them up to date.  init() also stacks an unsatisfied clause
// (unsatisfied) and counts each of its variables (each_variable) on the way.
template <typename F, typename G>
inline void add_clause_scores(int c, const lit_code* lits, int length, int true_count, int w,
                              F unsatisfied, G each_variable) {
  if (true_count == 1) {
    score[sat_var[c]] -= w;
  } else if (true_count == 0) {
    unsatisfied(c);
    for (const lit_code *l = lits, *end = lits + length; l < end; l++) {
      score[lit_var(*l)] += w;
      each_variable(lit_var(*l));
    }
  }
}
