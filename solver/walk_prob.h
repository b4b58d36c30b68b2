// The break-only probability walk for uniform random formulas (--walk=prob),
// beside the default configuration-checking walk.  It shares the instance
// store, the unit propagation, the check and the output with the default
// walk; its search state is its own.
#pragma once

// Once per run, after preprocessing; the prob walk needs no neighbour lists.
void prob_setup();

// The start of a try: a fresh assignment of the non-fixed variables, and
// the counts, break values and unsatisfied clauses derived from it.
void prob_init();

// Flips while step (driver.cc) is below limit and a clause is unsatisfied,
// raising step by one per flip; it goes on from the step where the last
// call stopped.  With track_fewest it lowers fewest_unsat (driver.cc) to
// the number of unsatisfied clauses whenever that falls below it.  On
// return cur_soln holds the assignment and unsat_stack_fill_pointer the
// number of unsatisfied clauses.
void prob_search(int limit, bool track_fewest);
