// Whole-structure checks of the store for the asserts at the boundaries of
// a run's phases: after reading and after propagation.  Each walks
// everything once, so they are called only from assert(), never in the
// flip loop; a build with NDEBUG skips them.
#include "formula/invariants.h"

#include <cstdlib>
#include <cstring>

#include "formula/store.h"

namespace {

bool code_sound(lit_code l) { return lit_var(l) >= 1 && lit_var(l) <= num_vars; }

}  // namespace

bool store_sound(bool propagated) {
  if (num_vars < 0 || num_vars >= MAX_VARS || num_clauses < 0 || num_clauses >= MAX_CLAUSES)
    return false;
  // The clauses lie in order in their block and fill it.  Every clause that
  // counts (all as read, the live ones after propagation) holds literals
  // of the formula's variables; after propagation no live clause holds a
  // fixed variable, and a deleted one holds none.
  if (clause_stride < 0 || (clause_stride == 0 && clause_offset[0] != 0)) return false;
  if (clause_begin(num_clauses) != clause_codes_used && num_clauses > 0) return false;
  size_t literals = 0;
  int units = 0;
  for (int c = 0; c < num_clauses; c++) {
    const int n = clause_length(c);
    if (n < 0) return false;
    const bool compacted = propagated && simplify == 1;
    if (compacted && clause_delete[c] == 1 && n != 0) return false;
    if (propagated && clause_delete[c] == 1) continue;
    const lit_code* lits = clause_lits(c);
    for (int j = 0; j < n; j++) {
      if (!code_sound(lits[j])) return false;
      if (propagated && fix[lit_var(lits[j])] == 1) return false;
    }
    if (!propagated && n == 1) units++;
    literals += (size_t)n;
  }
  if (!propagated && (units != unitclause_queue_end_pointer || (units > 0) != (simplify == 1)))
    return false;
  // The copies as read are the clauses as read: before propagation the
  // very same.
  if (simplify == 1 && !propagated) {
    for (int c = 0; c < num_clauses; c++) {
      if (org_clause_length(c) != clause_length(c)) return false;
      if (memcmp(org_clause_lits(c), clause_lits(c), (size_t)clause_length(c) * sizeof(lit_code)))
        return false;
    }
  }
  if (!occurrences_built) return true;
  // The occurrence lists are the literals of the clauses that count, in
  // clause order and in the order of each clause's literals: each list is
  // read along, one cursor per variable, as the clauses are.
  uint32_t* at = (uint32_t*)calloc(2 * ((size_t)num_vars + 2), sizeof(uint32_t));
  if (!at) return true;  // no room to check in
  uint32_t* seen = at + num_vars + 2;  // per variable the last clause + 1 that held it
  for (int v = 1; v <= num_vars; v++) at[v] = occ_offset[v];
  bool sound = occ_offset[1] == 0 && occ_offset[num_vars + 1] == literals;
  for (int c = 0; c < num_clauses && sound; c++) {
    if (propagated && clause_delete[c] == 1) continue;
    const lit_code* lits = clause_lits(c);
    const int n = clause_length(c);
    int repeats = 0;
    for (int j = 0; j < n; j++) {
      repeats |= seen[lit_var(lits[j])] == (uint32_t)c + 1;
      seen[lit_var(lits[j])] = (uint32_t)c + 1;
    }
    for (int j = 0; j < n && sound; j++) {
      const int v = lit_var(lits[j]);
      sound = at[v] < occ_offset[v + 1] &&
              occ_codes[at[v]] == make_occ(c, lit_sign(lits[j]), repeats);
      at[v]++;
    }
  }
  for (int v = 1; v <= num_vars && sound; v++) sound = at[v] == occ_offset[v + 1];
  free(at);
  return sound;
}
