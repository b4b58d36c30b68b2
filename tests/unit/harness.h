// Test harness for in-process cases: load a formula from text into the
// global store, and check the incremental search state against a recount
// from scratch.
#pragma once

struct walk_state;

#include <string>
#include <vector>

// Starts from a clean store and reads the DIMACS text.  Returns false with
// the reader's error line in *error when the text is refused.
bool load_cnf(const std::string& text, std::string* error = nullptr);

// Loads the text, seeds the generator and runs the phases before the first
// try, as the driver does.
void prepare(const std::string& text, unsigned seed);

// Recomputes every quantity of the search state from the assignment, the
// weights and the store, and compares it with the incremental state.
// Returns "" when everything agrees, else the first disagreement.  With
// A variable that stands twice in one clause is not held to the recount of
// its score: a flip negates the old score, which is exact only when no
// clause repeats the variable.  With stale_good_allowed, entries of the candidate stack may have a score that
// is not positive (as a smoothing leaves them until the next flip).
std::string check_invariants(bool stale_good_allowed = false);

// The prob walk's state recounted from the live clauses of the store, each
// quantity by its meaning: break(v) counts the clauses that are satisfied
// now and would not be with v flipped, and the unsatisfied clauses are
// those that no literal satisfies.  Returns "" when the walk's own break
// values, list and count agree, else the first disagreement.
std::string check_prob_state(walk_state* s);

// Every ranking the try maintains against the stack it ranks, leaf by leaf
// and node by node, where the ranking has not been told of a change.  Part
// of check_invariants.
std::string check_rankings();

// The store's structure: sentinels in place and occurrence lists that hold
// exactly the occurrences in live clauses, or in all clauses as the reader
// leaves them before propagation.
std::string check_store(bool all_clauses = false);

// A seed whose first draws give the variables 1..n these values in init().
unsigned seed_for_values(const std::vector<int>& values);

std::vector<int> stack_of(const int* stack, int fill);

// v's neighbours as a walk along its occurrence list meets them, first
// meetings only, taken from the clauses themselves.
std::vector<int> reference_neighbors(int v);

// Runs f with standard output sent to a temporary file and returns what it
// wrote.
std::string capture_stdout(void (*f)());
