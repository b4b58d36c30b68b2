// The default walk, configuration checking with clause weighting, as an
// entry of the walk table: its flip loop over pick_var() and flip(), and
// the operations that hand its state to the driver.  The state itself is
// its static arrays (state.h), mapped by its build: an instance of it holds
// nothing, and every instance is the one walk.
#include <climits>
#include <cstddef>
#include <cstdlib>

#include "base/memory.h"
#include "walks/cc/cc.h"
#include "walks/cc/state.h"
#include "walks/walk.h"

int step;
int fewest_unsat;
static int fewest_unsat_step;  // the flips after which it was first reached

// The flip loop from the current step up to `limit`, and until its work
// (a unit a flip and one for each occurrence the flip walks) reaches
// `bound`; returns the work.  With `track`, the fewest unsatisfied clauses
// of the try are kept in fewest_unsat.
template <bool track>
static long long flip_until(int limit, long long bound) {
  long long work = 0;
  while (step < limit && unsat_stack_fill_pointer != 0 && work < bound) {
    int v = pick_var();
    work += 1 + flip(v);
    time_stamp[v] = step;
    step++;
    if (track && unsat_stack_fill_pointer < fewest_unsat) {
      fewest_unsat = unsat_stack_fill_pointer;
      fewest_unsat_step = step;
    }
  }
  return work;
}

void local_search(int budget) {
  step = 0;
  flip_until<false>(budget, LLONG_MAX);
}

namespace {

struct cc_state : walk_state {};

walk_state* cc_create(const char*) { return new_object<cc_state>("the default walk"); }
// The state is the walk's static arrays, which stay for another instance.
void cc_destroy(walk_state* s) { delete_object(static_cast<cc_state*>(s)); }

void cc_build(walk_state*) {
  allocate_search_state();
  build_neighbor_relation();
}

void cc_seed(walk_state*, unsigned seed) { srandom(seed); }

// The fewest of a try start with its first assignment.
void start_fewest() {
  fewest_unsat = unsat_stack_fill_pointer;
  fewest_unsat_step = 0;
}

void cc_start_try(walk_state*) {
  set_clause_weighting();
  init();
  start_fewest();
}

void cc_start_try_from(walk_state*, const unsigned char* values) {
  set_clause_weighting();
  init_from(values);
  start_fewest();
}

int cc_search_work(walk_state*, int from, int limit, bool track_fewest, long long* work) {
  step = from;
  *work = track_fewest ? flip_until<true>(limit, *work) : flip_until<false>(limit, *work);
  return step;
}

int cc_search(walk_state* s, int from, int limit, bool track_fewest) {
  long long unbounded = LLONG_MAX;
  return cc_search_work(s, from, limit, track_fewest, &unbounded);
}

int cc_unsat_count(walk_state*) { return unsat_stack_fill_pointer; }

int cc_fewest_unsat(walk_state*) { return fewest_unsat; }

int cc_fewest_step(walk_state*) { return fewest_unsat_step; }

assignment cc_model(walk_state*) {
  return {(const unsigned char*)var_slots + offsetof(var_slot, cur_soln), sizeof(var_slot)};
}

}  // namespace

extern const walk cc_walk = {
    .name = "cc",
    .description = "configuration checking with clause weighting",
    .flips = true,
    .create = cc_create,
    .destroy = cc_destroy,
    .build = cc_build,
    .seed = cc_seed,
    .start_try = cc_start_try,
    .search = cc_search,
    .search_work = cc_search_work,
    .unsat_count = cc_unsat_count,
    .model = cc_model,
    .fewest_unsat = cc_fewest_unsat,
    .fewest_step = cc_fewest_step,
    .start_try_from = cc_start_try_from,
};
