// The default walk, configuration checking with clause weighting, as an
// entry of the walk table: its flip loop over pick_var() and flip(), and
// the operations that hand its global state to the driver.  The state
// itself is the store's and the search state's global arrays.
#include <cstddef>
#include <cstdlib>

#include "walks/cc/cc.h"
#include "walks/cc/state.h"
#include "walks/walk.h"

int fewest_unsat;
static int fewest_unsat_step;  // the flips after which it was first reached

// The flip loop from the current step up to `limit`.  With `track`, the
// fewest unsatisfied clauses of the try are kept in fewest_unsat.
template <bool track>
static void flip_until(int limit) {
  while (step < limit && unsat_stack_fill_pointer != 0) {
    int v = pick_var();
    flip(v);
    time_stamp[v] = step;
    step++;
    if (track && unsat_stack_fill_pointer < fewest_unsat) {
      fewest_unsat = unsat_stack_fill_pointer;
      fewest_unsat_step = step;
    }
  }
}

void local_search(int budget) {
  step = 0;
  flip_until<false>(budget);
}

namespace {

void cc_build() {
  allocate_search_state();
  build_neighbor_relation();
}

void cc_seed(unsigned seed) { srandom(seed); }

// The fewest of a try start with its first assignment.
static void start_fewest() {
  fewest_unsat = unsat_stack_fill_pointer;
  fewest_unsat_step = 0;
}

void cc_start_try() {
  set_clause_weighting();
  init();
  start_fewest();
}

void cc_start_try_from(const unsigned char* values) {
  set_clause_weighting();
  init_from(values);
  start_fewest();
}

void cc_search(int limit, bool track_fewest) {
  if (track_fewest)
    flip_until<true>(limit);
  else
    flip_until<false>(limit);
}

int cc_unsat_count() { return unsat_stack_fill_pointer; }

int cc_fewest_unsat() { return fewest_unsat; }

int cc_fewest_step() { return fewest_unsat_step; }

assignment cc_model() {
  return {(const char*)var_slots + offsetof(var_slot, cur_soln), sizeof(var_slot)};
}

}  // namespace

extern const walk cc_walk = {
    "cc",     "configuration checking with clause weighting",
    true,     nullptr,
    cc_build, cc_seed,
    cc_start_try, cc_search,
    cc_unsat_count, cc_fewest_unsat,
    nullptr,  cc_model,
    nullptr,  nullptr,
    nullptr,  nullptr,
    cc_fewest_step, cc_start_try_from,
};
