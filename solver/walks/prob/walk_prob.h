// The break-only probability walk (--walk=prob), beside the default
// configuration-checking walk: made for uniform random formulas, with
// restarts on the others.  It shares the instance
// store, the unit propagation, the check and the output with the default
// walk; its search state and its generator are its own.  Its entry in the
// walk table is prob_walk (walk.h); these are its parts, for the tests and
// the benchmark.
#pragma once

// The walk's compact formula from the live clauses, sized to them: no
// neighbour lists, no draw, nothing of the seed.
void prob_build();
// Its generator, xoshiro256** seeded through splitmix64 from the seed.
void prob_seed(unsigned seed);

// The weighting the build chose for this formula, for the verbose header:
// "poly eps=0.9 cb=2.06" or "exp cb=3.70".
const char* prob_describe();

// For the tests: the walk's own view of the state.  Variables are numbered
// as in the store; clauses are named by their number in the store.
int prob_value(int v);
int prob_break(int v);
int prob_unsat_count();
int prob_unsat_clause(int i);  // the store number of the i-th unsatisfied clause
// Sets the assignment (values[v] for v in 1..num_vars, fixed variables
// ignored) and rebuilds counts, break values and the unsatisfied list.
void prob_assign(const int* values);
// Draws a variable of the i-th unsatisfied clause as a step would, without
// flipping it.
int prob_choose(int i);

// The restarts: whether this build makes them, how many the run has made,
// and the step of the next.
bool prob_restarting();
int prob_restarts_made();
int prob_next_restart();
// The current segment's settings, and whether it began at a cache entry.
struct prob_segment_settings {
  double cb;
  bool oldest;
  bool weights_by_length;
  bool from_cache;
  int start_unsat;  // the unsatisfied clauses it began with
};
prob_segment_settings prob_settings();
// The cache of best assignments, fewest unsatisfied clauses first: its
// entries, each one's count as the walk recorded it, and its values.
int prob_cache_used();
int prob_cache_unsat(int i);
int prob_cache_value(int i, int v);
// Offers an assignment (values[v] for v in 0..num_vars) with this count.
void prob_offer(const int* values, int count);
// The store number of the clause that the oldest pick takes now.
int prob_oldest_unsat();
