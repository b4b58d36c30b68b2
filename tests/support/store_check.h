// The instance store checked against the rules of the reader and of unit
// propagation, for the unit tests, the fuzz target and the corpus replay.
// It reads the solver's globals, so it belongs to the tests that link the
// solver, never to the independent checker of dimacs_check.h.
#pragma once

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formula/store.h"


enum class StoreStage {
  as_read,     // as the reader leaves it, before unit propagation
  propagated,  // from the first try on (also when there was nothing to do)
};

namespace store_check_detail {

inline std::string at(const char* what, long index, const char* rule) {
  std::ostringstream s;
  s << what << " " << index << ": " << rule;
  return s.str();
}

// The clause's literal codes; with propagated, no fixed variable.
inline std::string clause_breach(int c, StoreStage stage) {
  const lit_code* lits = clause_lits(c);
  int n = clause_length(c);
  if (n < 0) return at("clause", c, "has a negative length");
  if (clause_begin(c) + (size_t)n > clause_codes_used)
    return at("clause", c, "ends beyond the clause block");
  for (int j = 0; j < n; j++) {
    if (lit_var(lits[j]) < 1 || lit_var(lits[j]) > num_vars)
      return at("clause", c, "holds a literal of no variable of the header");
    if (stage == StoreStage::propagated && fix[lit_var(lits[j])] == 1)
      return at("clause", c, "is live and holds a fixed variable");
  }
  return "";
}

// Every occurrence list, when they are made, holds exactly the occurrences
// in the clauses that count (all of them as read, the live ones after
// propagation), in clause order and literal order.
inline std::string occurrence_breach(StoreStage stage) {
  if (!occurrences_built) return "";
  std::vector<uint32_t> next(num_vars + 1, 0);
  for (int v = 1; v <= num_vars; v++) {
    if (occ_offset[v] > occ_offset[v + 1])
      return at("variable", v, "has an occurrence list that ends before it starts");
    next[v] = occ_offset[v];
  }
  for (int c = 0; c < num_clauses; c++) {
    if (stage == StoreStage::propagated && clause_delete[c] == 1) continue;
    const lit_code* lits = clause_lits(c);
    std::set<int> vars;
    for (int j = 0; j < clause_length(c); j++) vars.insert(lit_var(lits[j]));
    const int repeats = (int)vars.size() < clause_length(c);
    for (int j = 0; j < clause_length(c); j++) {
      int v = lit_var(lits[j]);
      if (next[v] >= occ_offset[v + 1])
        return at("variable", v, "misses an occurrence in its list");
      if (occ_codes[next[v]++] != make_occ(c, lit_sign(lits[j]), repeats))
        return at("variable", v, "lists an occurrence out of place");
    }
  }
  for (int v = 1; v <= num_vars; v++)
    if (next[v] != occ_offset[v + 1])
      return at("variable", v, "lists more occurrences than the clauses hold");
  return "";
}

}  // namespace store_check_detail

// "" when the store keeps the rules of the stage, else the first breach.
inline std::string store_breach(StoreStage stage) {
  using namespace store_check_detail;
  if (num_vars < 0 || num_vars >= MAX_VARS || num_clauses < 0 ||
      num_clauses >= MAX_CLAUSES)
    return "counts beyond the capacities";
  int units = 0, empty = -1;
  for (int c = 0; c < num_clauses; c++) {
    // After propagation a deleted clause keeps no literal.
    if (stage == StoreStage::propagated && clause_delete[c] == 1) {
      if (simplify == 1 && clause_length(c) != 0) return at("clause", c, "is deleted and holds literals");
      continue;
    }
    std::string breach = clause_breach(c, stage);
    if (!breach.empty()) return breach;
    if (stage == StoreStage::propagated) continue;
    int n = clause_length(c);
    if (clause_delete[c] != (n == 1 ? 1 : 0))
      return at("clause", c, "is marked deleted unless it is a unit, or the reverse");
    if (n == 1) units++;
    if (n == 0 && empty < 0) empty = c;
    if (simplify == 1) {
      if (org_clause_length(c) != n) return at("clause", c, "has a copy as read of another size");
      for (int j = 0; j < n; j++)
        if (org_clause_lits(c)[j] != clause_lits(c)[j])
          return at("clause", c, "has a copy as read that differs");
    }
  }
  if (stage == StoreStage::as_read) {
    if (units != unitclause_queue_end_pointer) return "unit queue miscounted";
    if ((units > 0) != (simplify == 1)) return "simplify does not match the units";
    if (empty != first_empty_clause) return "first_empty_clause is wrong";
  }
  return occurrence_breach(stage);
}
