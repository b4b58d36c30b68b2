// The shape of the live formula after unit propagation: its clause
// lengths, its ratio of clauses to variables against random k-SAT's
// threshold, and how many clauses are binary.  The walks that choose by the
// formula (auto, and the prob walk's restarts) read it.
#pragma once

// Uniform random near the threshold: every live clause has the same
// length k >= 3 and the ratio of clauses to variables lies within these
// factors of random k-SAT's threshold.  --walk=auto gives these formulas to
// the prob walk, which runs without restarts on exactly these (chosen by
// measurement, bench/README.md, "The walk auto chooses").
constexpr double UNIFORM_RATIO_LOW = 0.80;
constexpr double UNIFORM_RATIO_HIGH = 1.25;

// At least this share of the live clauses have two literals (graph
// colouring, quasigroups with holes).
constexpr double MOSTLY_BINARY_SHARE = 0.85;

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
  // UNIFORM_RATIO_LOW..UNIFORM_RATIO_HIGH times k's threshold.
  bool uniform_random;
  // At least MOSTLY_BINARY_SHARE of the live clauses have two literals.
  bool mostly_binary;
};

formula_shape live_formula_shape();

// The ratio at which uniform random k-SAT goes from mostly satisfiable to
// mostly not, for k >= 3; 0 below.
double ksat_threshold(int k);
