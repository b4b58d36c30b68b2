// Unit propagation of the unit clauses, once before the search, and the
// check that a conflict it warned of refutes the formula.
#pragma once

void unit_propagation();
void preprocess();
// The warnings of the last unit_propagation(): queue entries that wanted a
// fixed variable the other way.
extern int fix_conflicts;
// After a warning: whether plain unit propagation over the clauses as read
// derives a clause whose literals are all false (refutation.cc).
bool propagation_refutes();
