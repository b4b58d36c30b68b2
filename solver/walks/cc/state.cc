// The default walk's search state at its places (base/places.h): the
// records of the variables and clauses and the three stacks, mapped when
// the walk is built, and everything of the walk released for another
// instance.
#include <cstring>

#include "base/places.h"
#include "formula/store.h"
#include "walks/cc/cc.h"
#include "walks/cc/ranking.h"
#include "walks/cc/state.h"

// Without the link that places the arrays below the program, they are
// plain zeroed static storage of full capacity.
#ifndef SOLVER_ARRAYS_MAPPED
clause_slot clause_slots[MAX_CLAUSES];
var_slot var_slots[MAX_VARS];
int unsat_stack[MAX_CLAUSES];
int unsatvar_stack[MAX_VARS];
int goodvar_stack[MAX_VARS];
uint32_t neighbor_offset[MAX_VARS + 1];
#endif

int unsat_stack_fill_pointer;
int unsatvar_stack_fill_pointer;
int goodvar_stack_fill_pointer;

namespace {

// In the order of the link; filled by code (code_address).
constexpr int STATE_ARRAYS = 6;
array_place state_places[STATE_ARRAYS];

static void find_state_places() {
#define PLACE(array, capacity, per_variable, extra)                                      \
  array_place{code_address(array), sizeof(array[0]), capacity, per_variable, extra, true, \
              state_places[k++].used}
  int k = 0;
  const array_place places[STATE_ARRAYS] = {
      PLACE(var_slots, MAX_VARS, true, 0),        PLACE(neighbor_offset, MAX_VARS + 1, true, 1),
      PLACE(unsatvar_stack, MAX_VARS, true, 0),   PLACE(goodvar_stack, MAX_VARS, true, 0),
      PLACE(clause_slots, MAX_CLAUSES, false, 0), PLACE(unsat_stack, MAX_CLAUSES, false, 0)};
#undef PLACE
  memcpy(state_places, places, sizeof places);
  // The rankings' pointers to the stacks they rank are static data too.
  good_ranking.stack = goodvar_stack;
  unsat_ranking.stack = unsatvar_stack;
}

}  // namespace

void allocate_search_state() {
  find_state_places();
  map_places(state_places, STATE_ARRAYS, (size_t)num_vars + 1,
             num_clauses > 0 ? (size_t)num_clauses : 1,
             "the default walk's arrays of the variables and clauses");
}

void release_search_state() {
  ranking_release();
  flip_lists_release();
  release_neighbors();
  find_state_places();
  release_places(state_places, STATE_ARRAYS);
  unsat_stack_fill_pointer = unsatvar_stack_fill_pointer = 0;
  goodvar_stack_fill_pointer = 0;
  threshold = 0;
  p_scale = 0;
  scale_ave = 0;
  q_scale = 0;
  q_init = 0;
  ave_weight = 1;
  delta_total_weight = 0;
}
