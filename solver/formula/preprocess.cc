// Unit propagation before the search.  The queued unit literals fix their
// variables for the whole run; a true literal deletes its clause, a
// two-literal clause that loses a literal queues the other one and is
// deleted, and a longer clause is shortened in place.  Afterwards the live
// clauses are moved together in their block, a deleted one keeping no
// literal, and the occurrence lists of the clauses as read are released:
// a walk that walks them makes them anew from the live clauses.
#include "formula/preprocess.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "base/output.h"
#include "formula/store.h"


// A clause longer than this that loses a literal gets an index of where its
// literals stand: without it, a clause of k literals that units take out
// one by one costs k * k / 2 steps of search, and one that holds each of its
// variables twice costs as much even when each removal searches on from the
// last one.
constexpr int INDEXED_LENGTH = 64;

// An indexed clause names each of its literals by its place in the clause
// as read, its origin, which a move never changes.  Three arrays of the
// clause's length as read, one after the other in `index_ints`:
//   at[o]          where the literal of origin o stands now, -1 once removed;
//   origin_at[j]   the origin of the literal that stands at j now;
//   next_origin[o] the next origin of the same variable, -1 after the last.
// A variable's copies that never moved stand in the order of their origins;
// a copy moves only when it is the last literal, and to a place nearer the front.
struct clause_index {
  size_t base;      // of at; origin_at and next_origin follow
  int length;       // as read
  int walk_first;   // first origin of the variable being walked
};
static int* index_ints;
static size_t index_ints_used, index_ints_room;
static clause_index* indexes;
static int indexes_used;
static size_t indexes_room;
static int* index_of;  // per clause: -1, or its entry in indexes

// Per clause, its literals not yet removed: the first length[c] codes of
// the clause stand for it while the units propagate.
static int* length;

static lit_code* codes_of(int c) { return clause_codes + clause_begin(c); }

// Each variable learns its first origin in an indexed clause when its own
// walk begins: an indexed clause hands every other variable a note of
// (clause, first origin), kept in a list per variable.
struct origin_note {
  int clause;
  int origin;
  int next;  // the next note of the same variable, -1 after the last
};
static origin_note* notes;
static size_t notes_used, notes_room;
static int* first_note;    // per variable: -1, or its latest note
static int* first_origin;  // per variable, -1 between index builds

// The places of the walked variable's copies in the clause whose literals
// it is removing, in increasing order; it removes them from the front.
static int* places;
static size_t places_room;
static int places_front, places_back;
static bool places_indexed;  // else the places are searched, from scan_from
static int scan_from;

// The index is read at a few places per literal and lives only while the
// units are propagated: small pages, which the kernel hands out much faster
// than the huge ones that checked_realloc() asks for on large blocks.
static void* grow_block(void* block, size_t bytes, const char* what) {
  void* p = realloc(block, bytes);
  return p ? p : checked_realloc(block, bytes, what);  // reports the failure
}

template <typename T>
static void reserve(T*& array, size_t& room, size_t need, const char* what) {
  if (need <= room) return;
  room = std::max(2 * room, need);
  array = (T*)grow_block(array, room * sizeof(T), what);
}

static int* index_at(const clause_index& ix) { return index_ints + ix.base; }
static int* index_origin_at(const clause_index& ix) {
  return index_ints + ix.base + ix.length;
}
static int* index_next_origin(const clause_index& ix) {
  return index_ints + ix.base + 2 * (size_t)ix.length;
}

// Indexes clause c, untouched so far, on the first removal of a literal of
// v from it.
static clause_index& index_clause(int c, int v) {
  const char* what = "the clause index";
  if (!index_of) {
    const size_t vars = (size_t)num_vars + 1;
    index_of = (int*)grow_block(nullptr, (size_t)num_clauses * sizeof(int), what);
    std::fill(index_of, index_of + num_clauses, -1);
    first_note = (int*)grow_block(nullptr, vars * sizeof(int), what);
    first_origin = (int*)grow_block(nullptr, vars * sizeof(int), what);
    std::fill(first_note, first_note + vars, -1);
    std::fill(first_origin, first_origin + vars, -1);
  }
  const lit_code* lits = codes_of(c);
  const int n = length[c];
  reserve(indexes, indexes_room, (size_t)indexes_used + 1, what);
  reserve(index_ints, index_ints_room, index_ints_used + 3 * (size_t)n, what);
  clause_index& ix = indexes[indexes_used];
  ix = {index_ints_used, n, -1};
  index_of[c] = indexes_used++;
  index_ints_used += 3 * (size_t)n;
  int* at = index_at(ix);
  int* origin_at = index_origin_at(ix);
  int* next_origin = index_next_origin(ix);
  for (int o = n - 1; o >= 0; o--) {
    int& first = first_origin[lit_var(lits[o])];
    next_origin[o] = first;
    first = o;
    at[o] = origin_at[o] = o;
  }
  for (int o = 0; o < n; o++) {
    const int w = lit_var(lits[o]);
    if (first_origin[w] != o) continue;  // not w's first copy
    first_origin[w] = -1;
    if (w == v) {
      ix.walk_first = o;
      continue;
    }
    reserve(notes, notes_room, notes_used + 1, what);
    notes[notes_used] = {c, o, first_note[w]};
    first_note[w] = (int)notes_used++;
  }
  assert(ix.walk_first >= 0);
  return ix;
}

// Before v's walk: its first origin in every indexed clause that holds it.
static void read_notes(int v) {
  if (!first_note) return;
  for (int k = first_note[v]; k >= 0; k = notes[k].next)
    indexes[index_of[notes[k].clause]].walk_first = notes[k].origin;
  first_note[v] = -1;
}

// The walked variable's first removal from clause c: where its copies
// stand.  In an indexed clause all of them are still there (only v's own
// walk removes them); those that never moved come in order along the
// chain of origins, and the few that moved are sorted and merged in.
static void begin_removals(int c, int v) {
  places_indexed = false;
  scan_from = 0;
  clause_index* ix = nullptr;
  if (index_of && index_of[c] >= 0)
    ix = &indexes[index_of[c]];
  else if (length[c] > INDEXED_LENGTH)
    ix = &index_clause(c, v);
  if (!ix) return;
  places_indexed = true;
  const int* at = index_at(*ix);
  const int* next_origin = index_next_origin(*ix);
  size_t copies = 0, moved = 0;
  for (int o = ix->walk_first; o >= 0; o = next_origin[o]) copies++;
  reserve(places, places_room, 2 * copies, "the clause index");
  int* moved_places = places + copies;
  places_front = places_back = 0;
  for (int o = ix->walk_first; o >= 0; o = next_origin[o]) {
    assert(at[o] >= 0);
    if (at[o] == o)
      places[places_back++] = o;
    else
      moved_places[moved++] = at[o];
  }
  if (moved) {
    // Merged from the back, where the output never reaches an unread place.
    std::sort(moved_places, moved_places + moved);
    int i = places_back - 1, k = places_back + (int)moved - 1;
    for (int m = (int)moved - 1; m >= 0;)
      places[k--] = i >= 0 && places[i] > moved_places[m] ? places[i--] : moved_places[m--];
    places_back += (int)moved;
  }
}

// Removes the first literal of v from clause c by moving the last literal
// into its place.
static void remove_first(int c, int v) {
  lit_code* lits = codes_of(c);
  const int last = length[c] - 1;
  int j;
  if (places_indexed) {
    clause_index& ix = indexes[index_of[c]];
    assert(places_front < places_back);
    j = places[places_front];
    if (lit_var(lits[last]) == v) {
      // A copy of v moves into j: v stands there again.
      assert(places[places_back - 1] == last);
      places_back--;
    } else {
      places_front++;
    }
    int* at = index_at(ix);
    int* origin_at = index_origin_at(ix);
    const int removed = origin_at[j], moving = origin_at[last];
    at[moving] = j;
    origin_at[j] = moving;
    at[removed] = -1;
  } else {
    // No copy of v stands before the place of the last removal.
    j = scan_from;
    while (lit_var(lits[j]) != v) j++;
    scan_from = j;
  }
  assert(lit_var(lits[j]) == v);
  lits[j] = lits[last];
  length[c] = last;
}

static void release_index() {
  free(index_ints);
  free(indexes);
  free(index_of);
  free(notes);
  free(first_note);
  free(first_origin);
  free(places);
  index_ints = nullptr;
  indexes = nullptr;
  index_of = first_note = first_origin = places = nullptr;
  notes = nullptr;
  index_ints_used = index_ints_room = notes_used = notes_room = places_room = 0;
  indexes_used = indexes_room = 0;
}

int fix_conflicts;

void unit_propagation() {
  fix_conflicts = 0;
  unitclause_queue_beg_pointer = 0;
  if (unitclause_queue_end_pointer <= 0) return;
  build_occurrences();
  length = (int*)checked_alloc(((size_t)num_clauses + 1) * sizeof(int), "the clause lengths");
  for (int c = 0; c < num_clauses; c++) length[c] = clause_length(c);
  do {
    const lit_code unit = unitclause_queue[unitclause_queue_beg_pointer];
    int v = lit_var(unit);
    int value = lit_sign(unit);
    if (fix[v] == 1) {
      if (value != fixed_value[v]) {
        say("c wants to fix a variable twice, forbid.");
        fix_conflicts++;
      }
    } else {
      fix_value(v, value);
      read_notes(v);
      // A clause that holds v several times comes that many times in a
      // row, and its removals are one run.
      int removing_from = -1;
      const occ_code* occ = occurrences(v);
      for (int k = 0, n = occurrence_count(v); k < n; k++) {
        int c = occ_clause(occ[k]);
        if (clause_delete[c] == 1) continue;
        if (occ_sign(occ[k]) == value) {
          clause_delete[c] = 1;
        } else if (length[c] == 2) {
          const lit_code* lits = codes_of(c);
          const lit_code other = lit_var(lits[0]) == v ? lits[1] : lits[0];
          unitclause_queue[unitclause_queue_end_pointer++] = other;
          clause_delete[c] = 1;
        } else {
          if (c != removing_from) {
            begin_removals(c, v);
            removing_from = c;
          }
          remove_first(c, v);
        }
      }
    }
    unitclause_queue_beg_pointer++;
  } while (unitclause_queue_beg_pointer < unitclause_queue_end_pointer);
  release_index();
}

// The live clauses moved together in clause order, each with its literals
// in the order they stand; a deleted clause keeps none.  A clause only
// moves towards the front, so the block is compacted in place.
static void compact_clauses() {
  size_t to = 0;
  for (int c = 0; c < num_clauses; c++) {
    const size_t from = clause_begin(c);
    const int n = clause_delete[c] == 1 ? 0 : length[c];
    assert(to <= from);
    memmove(clause_codes + to, clause_codes + from, (size_t)n * sizeof(lit_code));
    clause_offset[c] = (uint32_t)to;
    to += (size_t)n;
  }
  clause_offset[num_clauses] = (uint32_t)to;
  clause_stride = 0;
  clause_codes_used = to;
  lit_code* shrunk = (lit_code*)realloc(clause_codes, (to ? to : 1) * sizeof(lit_code));
  if (shrunk) clause_codes = shrunk;
}

void preprocess() {
  if (unitclause_queue_end_pointer <= 0) return;
  unit_propagation();
  compact_clauses();
  free(length);
  length = nullptr;
  release_occurrences();
  store_generation++;
}
