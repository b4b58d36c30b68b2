// The solver's tunables, set by name from a test or a test program before
// a run: the choices that change how the search is carried out (rankings,
// the neighbour walk) and the prob walk's restart interval; the budgets are
// the solver's own options
// (--cutoff, --tries).  Everything that sets
// a tunable goes through set_tunable(), so that a renamed or moved global
// is followed here and nowhere else.
#pragma once

#include <string>

// Sets one tunable from its text.  Names and values:
//   ranking=-1|0|1       ranking_tuning.mode (-1 by size, 0 never, 1 always)
//   scan_limit=N         ranking_tuning.scan_limit
//   switch=M,GA,UA,GB,UB ranking_tuning.bounds: min_vars, good_on_above,
//                        unsat_on_above, good_off_below, unsat_off_below
//   walk=-1|0|1          neighbor_walk_mode (-1 by size, 0 never, 1 always)
//   restart_base=N       prob_restart_tuning.base_flips, N >= 1
// Returns false with a message in *error for an unknown name or a value
// that is not of the form shown.
bool set_tunable(const std::string& name, const std::string& value, std::string* error);

// "name=value" as above.
bool set_tunable(const std::string& assignment, std::string* error);

// Every tunable back to the value the program starts with.
void reset_tunables();
