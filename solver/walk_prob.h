// The break-only probability walk for uniform random formulas (--walk=prob),
// beside the default configuration-checking walk.  It shares the instance
// store, the unit propagation, the check and the output with the default
// walk; its search state is its own.
#pragma once

// Once per run, after preprocessing, with the seed of the command line
// (srandom has been called with it); the prob walk needs no neighbour lists.
void prob_setup(unsigned seed);

// The start of a try: a fresh assignment of the non-fixed variables, and
// the counts, break values and unsatisfied clauses derived from it.
void prob_init();

// Flips while step (driver.cc) is below limit and a clause is unsatisfied,
// raising step by one per flip; it goes on from the step where the last
// call stopped.  With track_fewest it lowers fewest_unsat (driver.cc) to
// the number of unsatisfied clauses whenever that falls below it.  On
// return unsat_stack_fill_pointer holds the number of unsatisfied clauses,
// and when that is 0, cur_soln holds the assignment (fixed variables
// included) for the check and the value lines.
void prob_search(int limit, bool track_fewest);

// The weighting the setup chose for this formula, for the verbose header:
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
