// --walk=auto: the walk chosen from the live formula after unit
// propagation, and the shape it is chosen by.  The prob walk reads the same
// shape: on a formula that auto would give it, it runs without restarts.
#pragma once

// What the choice looks at: the lengths of the live clauses as the store
// holds them, and how many clauses there are per variable that occurs in
// one of them.
struct formula_shape {
  int clauses;         // live clauses
  int variables;       // free variables that occur in a live clause
  int shortest, longest;  // live clause lengths; 0 and 0 without clauses
  double ratio;        // clauses / variables, 0 without variables
  double threshold;    // random k-SAT's threshold for k = the one length, or 0
  // Every live clause has the same length k >= 3 and the ratio lies within
  // AUTO_RATIO_LOW..AUTO_RATIO_HIGH times k's threshold (tuning.h).
  bool uniform_random;
};

formula_shape live_formula_shape();

// The ratio at which uniform random k-SAT goes from mostly satisfiable to
// mostly not, for k >= 3; 0 below.
double ksat_threshold(int k);

// The walk auto chose in its build, and why, for the tests.
const struct walk* auto_choice();
const char* auto_reason();
