// --walk=auto: the shape of the live formula after unit propagation, by
// which auto chooses its walk and its turns.  The prob walk reads the same
// shape: on a formula that auto would give it, it runs without restarts.
#pragma once

// What the choice looks at: the lengths of the live clauses as the store
// holds them, and how many clauses there are per variable that occurs in
// one of them.
struct formula_shape {
  int clauses;         // live clauses
  int variables;       // free variables that occur in a live clause
  int shortest, longest;  // live clause lengths; 0 and 0 without clauses
  long long literals;  // of the live clauses
  double ratio;        // clauses / variables, 0 without variables
  double occurrences;  // literals / variables, 0 without variables
  double binary;       // the share of live clauses with two literals
  double threshold;    // random k-SAT's threshold for k = the one length, or 0
  // Every live clause has the same length k >= 3 and the ratio lies within
  // AUTO_RATIO_LOW..AUTO_RATIO_HIGH times k's threshold (tuning.h).
  bool uniform_random;
  // At least AUTO_BINARY_SHARE of the live clauses have two literals.
  bool mostly_binary;
};

formula_shape live_formula_shape();

// The ratio at which uniform random k-SAT goes from mostly satisfiable to
// mostly not, for k >= 3; 0 below.
double ksat_threshold(int k);
