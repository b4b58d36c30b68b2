// Random k-SAT instances with a planted model.
//
// A hidden assignment is drawn first; every clause is then drawn at random
// and redrawn until the hidden assignment satisfies it, so the instance is
// satisfiable by construction.  Optionally the formula also gets unit clauses
// and implication chains (a unit (a) then binaries (-a b), (-b c), ...) that
// agree with the hidden assignment, so that unit propagation fixes them.
//
// The generator uses its own pseudo-random sequence, independent of the C
// library's, so the same options give the same text on every platform.
#ifndef PLANTED_H
#define PLANTED_H

#include <cstdio>
#include <string>
#include <vector>

struct PlantedOptions {
  int vars;
  long long clauses;  // random k-literal clauses
  int k = 3;
  unsigned seed = 1;
  int units = 0;   // extra unit clauses
  int chains = 0;  // extra implication chains of 2 to 5 links each
  // Every repeats-th random clause (the first, the repeats+1-th, ...) ends
  // with a second copy of one of its literals; 0: none.  The copy draws
  // nothing, so the rest of the text is the same as without it.
  int repeats = 0;
};

// The whole instance as DIMACS text: "p cnf V C", then one clause per line
// ending in " 0".  The header counts the random clauses, the units and every
// clause of the chains.  Throws std::invalid_argument for impossible options
// (k < 1, k > vars, negative counts, units or chains without variables).
std::string planted_cnf(const PlantedOptions& options);

// The same text, streamed to a stream without holding it in memory.  Returns
// false when writing fails.
bool write_planted(const PlantedOptions& options, FILE* out);

// The hidden assignment of these options: entry v (1..vars) is 1 when
// variable v is true; entry 0 is unused.
std::vector<char> planted_model(const PlantedOptions& options);

#endif
