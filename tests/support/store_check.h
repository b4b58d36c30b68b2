// The instance store checked against the rules of the reader and of unit
// propagation, for the unit tests, the fuzz target and the corpus replay.
// It reads the solver's globals, so it belongs to the tests that link the
// solver, never to the independent checker of dimacs_check.h.
#pragma once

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

// The clause's records and sentinel; with propagated, no fixed variable.
inline std::string clause_breach(int c, StoreStage stage) {
  const literal* lits = clause_lit[c];
  int n = clause_lit_count[c];
  if (!lits || n < 0) return at("clause", c, "has no list");
  for (int j = 0; j < n; j++) {
    if (lits[j].clause_index != c) return at("clause", c, "holds a record of another clause");
    if (lits[j].var_index < 1 || lits[j].var_index > num_vars)
      return at("clause", c, "holds a record of no variable of the header");
    if (lits[j].polarity != 0 && lits[j].polarity != 1)
      return at("clause", c, "holds a polarity other than 0 or 1");
    if (stage == StoreStage::propagated && fix[lits[j].var_index] == 1)
      return at("clause", c, "is live and holds a fixed variable");
  }
  if (lits[n].var_index != 0 || lits[n].clause_index != -1)
    return at("clause", c, "has no sentinel after its literals");
  return "";
}

// Every occurrence list holds exactly the occurrences in the clauses that
// count (all of them as read, the live ones after propagation), in clause
// order and literal order, then its sentinel.
inline std::string occurrence_breach(StoreStage stage) {
  std::vector<int> next(num_vars + 1, 0);
  for (int v = 1; v <= num_vars; v++)
    if (!var_lit[v] || var_lit_count[v] < 0)
      return at("variable", v, "has no occurrence list");
  for (int c = 0; c < num_clauses; c++) {
    if (stage == StoreStage::propagated && clause_delete[c] == 1) continue;
    for (int j = 0; j < clause_lit_count[c]; j++) {
      const literal& l = clause_lit[c][j];
      int v = l.var_index;
      if (next[v] >= var_lit_count[v])
        return at("variable", v, "misses an occurrence in its list");
      const literal& o = var_lit[v][next[v]++];
      if (o.clause_index != c || o.var_index != v || o.polarity != l.polarity)
        return at("variable", v, "lists an occurrence out of place");
    }
  }
  for (int v = 1; v <= num_vars; v++) {
    if (next[v] != var_lit_count[v])
      return at("variable", v, "lists more occurrences than the clauses hold");
    if (var_lit[v][var_lit_count[v]].clause_index != -1)
      return at("variable", v, "has no sentinel after its occurrences");
  }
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
    if (stage == StoreStage::propagated && clause_delete[c] == 1) continue;
    std::string breach = clause_breach(c, stage);
    if (!breach.empty()) return breach;
    if (stage == StoreStage::propagated) continue;
    int n = clause_lit_count[c];
    if (clause_delete[c] != (n == 1 ? 1 : 0))
      return at("clause", c, "is marked deleted unless it is a unit, or the reverse");
    if (n == 1) units++;
    if (n == 0 && empty < 0) empty = c;
    if (simplify == 1) {
      if (!org_clause_lit[c] || org_clause_lit_count[c] != n)
        return at("clause", c, "has a copy as read of another size");
      for (int j = 0; j < n; j++)
        if (org_clause_lit[c][j].var_index != clause_lit[c][j].var_index ||
            org_clause_lit[c][j].polarity != clause_lit[c][j].polarity)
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
