// The break-only probability walk (--walk=prob), beside the default
// configuration-checking walk: made for uniform random formulas, with
// restarts on the others.  It shares the instance store, the unit
// propagation, the check and the output with the default walk; its search
// state and its generator are its own, in an instance of its own
// (prob_walk.create()).  Its entry in the walk table is prob_walk
// (walk.h); these are views into an instance, for the tests and the
// benchmark.
#pragma once

struct walk_state;

// The weighting the build chose for this formula, for the verbose header:
// "poly eps=0.9 cb=2.06" or "exp cb=3.70".
const char* prob_describe(walk_state* s);

// The walk's own view of the state.  Variables are numbered as in the
// store; clauses are named by their number in the store.
int prob_value(walk_state* s, int v);
int prob_break(walk_state* s, int v);
int prob_unsat_count(walk_state* s);
int prob_unsat_clause(walk_state* s, int i);  // the store number of the i-th unsatisfied clause
// Sets the assignment (values[v] for v in 1..num_vars, fixed variables
// ignored) and rebuilds counts, break values and the unsatisfied list.
void prob_assign(walk_state* s, const int* values);
// Draws a variable of the i-th unsatisfied clause as a step would, without
// flipping it.
int prob_choose(walk_state* s, int i);

// The restarts: whether this build makes them, how many the run has made,
// and the step of the next.
bool prob_restarting(walk_state* s);
int prob_restarts_made(walk_state* s);
int prob_next_restart(walk_state* s);
// The current segment's settings, and whether it began at a cache entry.
struct prob_segment_settings {
  double cb;
  bool oldest;
  bool weights_by_length;
  bool from_cache;
  int start_unsat;  // the unsatisfied clauses it began with
};
prob_segment_settings prob_settings(walk_state* s);
// The cache of best assignments, fewest unsatisfied clauses first: its
// entries, each one's count as the walk recorded it, and its values.
int prob_cache_used(walk_state* s);
int prob_cache_unsat(walk_state* s, int i);
int prob_cache_value(walk_state* s, int i, int v);
// Offers an assignment (values[v] for v in 0..num_vars) with this count.
void prob_offer(walk_state* s, const int* values, int count);
// The store number of the clause that the oldest pick takes now.
int prob_oldest_unsat(walk_state* s);
// The formula the instance reads (its clauses and their lists): the same
// for the instances built on one state of the store.
const void* prob_formula_of(walk_state* s);
