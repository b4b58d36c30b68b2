// Whether unit propagation refutes the formula as it was read.  The
// propagation before the search (preprocess.cc) warns when its queue wants
// a variable both ways, but that warning alone is no proof: in a clause
// that holds a variable in both polarities, its walk can queue the literal
// that it has just made false, and so warn about a conflict that the
// formula does not have.  The plain propagation here confirms a warning:
// over the clauses as read, with their tautologies left out (always true)
// and each repeated literal counted once, it derives a clause whose
// literals are all false, or it does not.  It runs only after a warning.
#include <cstdlib>

#include "base/memory.h"
#include "formula/store.h"


namespace {

// The working arrays, released before every return.
struct propagation {
  int* left = nullptr;       // per clause: its literals not yet false; -1 for a tautology
  int* rest = nullptr;       // per clause: the xor of the codes of those literals
  char* satisfied = nullptr; // per clause
  size_t* start = nullptr;   // per literal code: its clauses in `occurs`
  int* occurs = nullptr;
  int* seen = nullptr;       // per variable: 1 + the clause that last showed it
  int* polarities = nullptr; // per variable: bit p set when that clause has it with polarity p
  signed char* value = nullptr;  // per variable: -1 unknown, 0 or 1
  int* queue = nullptr;      // literal codes made true, in order
  size_t* end = nullptr;     // per literal code: the end of its clauses
};

bool release(propagation& p, bool refuted) {
  free(p.left), free(p.rest), free(p.satisfied), free(p.start), free(p.occurs);
  free(p.seen), free(p.polarities), free(p.value), free(p.queue), free(p.end);
  return refuted;
}

template <typename T>
T* zeroed(size_t count, const char* what) {
  T* p = (T*)checked_alloc(count * sizeof(T) + 1, what);
  for (size_t i = 0; i < count; i++) p[i] = 0;
  return p;
}

}  // namespace

bool propagation_refutes() {
  if (simplify != 1) return false;  // no unit clause: nothing propagates
  const char* what = "the check of a conflict";
  const size_t vars = (size_t)num_vars + 1, codes = 2 * vars;
  propagation p;
  p.left = zeroed<int>(num_clauses, what);
  p.rest = zeroed<int>(num_clauses, what);
  p.satisfied = zeroed<char>(num_clauses, what);
  p.start = zeroed<size_t>(codes + 1, what);
  p.seen = zeroed<int>(vars, what);
  p.polarities = zeroed<int>(vars, what);

  // The distinct literals of each clause, and how many clauses hold each.
  for (int c = 0; c < num_clauses; c++) {
    const lit_code* lits = org_clause_lits(c);
    const int n = org_clause_length(c);
    for (int j = 0; j < n; j++) {
      int v = lit_var(lits[j]);
      if (p.seen[v] != c + 1) p.seen[v] = c + 1, p.polarities[v] = 0;
      int bit = 1 << lit_sign(lits[j]);
      if (p.polarities[v] & bit) continue;  // a repeat
      p.polarities[v] |= bit;
      p.left[c]++;
      p.rest[c] ^= (int)lits[j];
      if (p.polarities[v] == 3) p.left[c] = -1;
      if (p.left[c] < 0) break;
    }
    if (p.left[c] == 0) return release(p, true);  // a clause without literals
    if (p.left[c] < 0) continue;
    for (int j = 0; j < n; j++) p.start[lits[j] + 1]++;
  }
  for (size_t k = 1; k <= codes; k++) p.start[k] += p.start[k - 1];
  p.occurs = zeroed<int>(p.start[codes], what);
  // Repeats are counted in `start` but listed once: each list ends at `end`.
  p.end = zeroed<size_t>(codes, what);
  for (size_t k = 0; k < codes; k++) p.end[k] = p.start[k];
  for (size_t v = 0; v < vars; v++) p.seen[v] = 0;
  for (int c = 0; c < num_clauses; c++) {
    if (p.left[c] < 0) continue;
    const lit_code* lits = org_clause_lits(c);
    for (int j = 0, n = org_clause_length(c); j < n; j++) {
      int v = lit_var(lits[j]);
      if (p.seen[v] == c + 1) continue;  // a repeat: the clause is listed once
      p.seen[v] = c + 1;
      p.occurs[p.end[lits[j]]++] = c;
    }
  }

  p.value = (signed char*)checked_alloc(vars, what);
  for (size_t v = 0; v < vars; v++) p.value[v] = -1;
  p.queue = zeroed<int>(vars, what);
  int queued = 0;
  // Makes the literal true; false when its variable is already the other way.
  auto assign = [&p, &queued](int literal_code) {
    int v = literal_code >> 1, polarity = literal_code & 1;
    if (p.value[v] >= 0) return p.value[v] == polarity;
    p.value[v] = (signed char)polarity;
    p.queue[queued++] = literal_code;
    return true;
  };
  bool conflict = false;
  for (int c = 0; c < num_clauses && !conflict; c++)
    if (p.left[c] == 1) conflict = !assign(p.rest[c]);
  for (int taken = 0; taken < queued && !conflict; taken++) {
    int made_true = p.queue[taken], made_false = made_true ^ 1;
    for (size_t k = p.start[made_true]; k < p.end[made_true]; k++) p.satisfied[p.occurs[k]] = 1;
    for (size_t k = p.start[made_false]; k < p.end[made_false] && !conflict; k++) {
      int c = p.occurs[k];
      if (p.satisfied[c]) continue;
      p.rest[c] ^= made_false;
      if (--p.left[c] == 0)
        conflict = true;
      else if (p.left[c] == 1)
        conflict = !assign(p.rest[c]);
    }
  }
  return release(p, conflict);
}
