// Unit propagation before the search.  The queued unit literals fix their
// variables for the whole run; a true literal deletes its clause, a
// two-literal clause that loses a literal queues the other one and is
// deleted, and a longer clause is shortened in place.  Afterwards the
// occurrence lists are rebuilt from the live clauses, in the same arrays.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "solver.h"

// A clause longer than this that loses a literal gets an index of where its
// variables stand: without it, a clause of k distinct literals that units
// take out one by one costs k * k / 2 steps of search.
constexpr int INDEXED_LENGTH = 64;

// An indexed clause has one place per distinct variable, sorted by the
// variable: `at` is the first position of the variable in the clause, or
// -1 - from when that position is not known but no literal of the
// variable stands before from.  The places of all indexed clauses share
// one array; they live only while units are propagated.
struct place {
  int var;
  int at;
};
struct clause_places {
  size_t begin;
  int count;
};
static place* places;
static size_t places_used, places_room;
static clause_places* indexes;
static int indexes_used, indexes_room;
static int* index_of;  // per clause: -1, or where its places are in indexes

static void index_clause(int c) {
  if (!index_of) {
    index_of = (int*)checked_alloc((size_t)num_clauses * sizeof(int), "the clause index");
    std::fill(index_of, index_of + num_clauses, -1);
  }
  const literal* lits = clause_lit[c];
  const int n = clause_lit_count[c];
  if (places_used + n > places_room) {
    places_room = std::max(2 * places_room, places_used + n);
    places = (place*)checked_realloc(places, places_room * sizeof(place), "the clause index");
  }
  if (indexes_used == indexes_room) {
    indexes_room = std::max(2 * indexes_room, 16);
    indexes = (clause_places*)checked_realloc(
        indexes, (size_t)indexes_room * sizeof(clause_places), "the clause index");
  }
  place* p = places + places_used;
  for (int j = 0; j < n; j++) p[j] = {lits[j].var_index, j};
  // By variable, and a repeated variable by position: the first one stays.
  std::sort(p, p + n, [](const place& a, const place& b) {
    return a.var != b.var ? a.var < b.var : a.at < b.at;
  });
  int count = (int)(std::unique(p, p + n, [](const place& a, const place& b) {
                      return a.var == b.var;
                    }) - p);
  indexes[indexes_used] = {places_used, count};
  index_of[c] = indexes_used++;
  places_used += count;
}

static int& place_of(int c, int v) {
  const clause_places& ix = indexes[index_of[c]];
  place* first = places + ix.begin;
  return std::lower_bound(first, first + ix.count, v,
                          [](const place& p, int var) { return p.var < var; })
      ->at;
}

static void release_index() {
  free(places);
  free(indexes);
  free(index_of);
  places = nullptr;
  indexes = nullptr;
  index_of = nullptr;
  places_used = places_room = 0;
  indexes_used = indexes_room = 0;
}

// Removes the first literal of variable v from clause c by moving the last
// literal into its place, and returns its position.  The search starts at
// `from`, where the caller knows that no literal of v stands before; an
// indexed clause knows the position or where to search from itself.
static int remove_literal(int c, int v, int from) {
  literal* lits = clause_lit[c];
  int last = clause_lit_count[c] - 1;
  bool index = index_of && index_of[c] >= 0;
  if (!index && last >= INDEXED_LENGTH) {
    index_clause(c);
    index = true;
  }
  int* at = index ? &place_of(c, v) : nullptr;
  int j = index ? (*at >= 0 ? *at : -1 - *at) : from;
  while (lits[j].var_index != v) j++;
  const int moved = lits[last].var_index;
  lits[j] = lits[last];
  clause_lit_count[c] = last;
  if (index && moved != v) {
    // The moved variable's first position is now j if it stood later.
    int& m = place_of(c, moved);
    if (m >= 0 ? j < m : j < -1 - m) m = j;
    // No literal of v stands before j; a repeat may stand after it.
    *at = -1 - j;
  } else if (index) {
    *at = j;  // the last literal was v too: v stands at j again
  }
  return j;
}

void unit_propagation() {
  unitclause_queue_beg_pointer = 0;
  if (unitclause_queue_end_pointer <= 0) return;
  do {
    const literal& unit = unitclause_queue[unitclause_queue_beg_pointer];
    int v = unit.var_index;
    int value = unit.polarity != 0 ? 1 : 0;
    if (fix[v] == 1) {
      if (value != cur_soln[v]) say("c wants to fix a variable twice, forbid.");
    } else {
      cur_soln[v] = value;
      fix[v] = 1;
      // A clause that holds v several times comes that many times in a
      // row.  Each removal leaves no literal of v before the position it
      // freed, so the next one searches on from there: a clause of k
      // repeats costs k steps, not k * k / 2.
      int removed_clause = -1, removed_at = 0;
      const literal* occ = var_lit[v];
      for (int k = 0, n = var_lit_count[v]; k < n; k++) {
        int c = occ[k].clause_index;
        if (clause_delete[c] == 1) continue;
        if (occ[k].polarity == value) {
          clause_delete[c] = 1;
        } else if (clause_lit_count[c] == 2) {
          const literal* lits = clause_lit[c];
          const literal& other = lits[0].var_index == v ? lits[1] : lits[0];
          unitclause_queue[unitclause_queue_end_pointer++] = other;
          clause_delete[c] = 1;
        } else {
          removed_at = remove_literal(c, v, c == removed_clause ? removed_at : 0);
          removed_clause = c;
        }
      }
    }
    unitclause_queue_beg_pointer++;
  } while (unitclause_queue_beg_pointer < unitclause_queue_end_pointer);
  release_index();
}

void preprocess() {
  unit_propagation();
  for (int v = 1; v <= num_vars; v++) var_lit_count[v] = 0;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    literal* lits = clause_lit[c];
    int n = clause_lit_count[c];
    for (int j = 0; j < n; j++) {
      int v = lits[j].var_index;
      var_lit[v][var_lit_count[v]++] = lits[j];
    }
    lits[n].clause_index = -1;
    lits[n].var_index = 0;
  }
  for (int v = 1; v <= num_vars; v++)
    var_lit[v][var_lit_count[v]].clause_index = -1;
}
