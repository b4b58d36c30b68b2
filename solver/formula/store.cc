// Storage of the instance store: its per-variable and per-clause arrays,
// mapped at their fixed places once the header has given the sizes, its
// counters and its blocks, and the occurrence lists.
#include "formula/store.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "base/places.h"

int num_vars;
int num_clauses;
double ratio;
int simplify;

// Without the link that places the arrays below the program, they are
// plain zeroed static storage of full capacity.
#ifndef SOLVER_ARRAYS_MAPPED
uint32_t clause_offset[MAX_CLAUSES + 1];
unsigned char clause_delete[MAX_CLAUSES];
uint32_t org_offset[MAX_CLAUSES + 1];
uint32_t occ_offset[MAX_VARS + 1];
unsigned char fix[MAX_VARS];
lit_code unitclause_queue[MAX_CLAUSES];
#endif
unsigned char* fixed_value;

lit_code* clause_codes;
size_t clause_codes_used;
int clause_stride;
lit_code* org_codes;
int org_stride;
occ_code* occ_codes;
bool occurrences_built;

int unitclause_queue_beg_pointer;
int unitclause_queue_end_pointer;
int first_empty_clause = -1;
unsigned store_generation;

// The store's arrays at their places (base/places.h), in the order of the
// link.  Filled by code rather than by a static initializer (code_address).
// The unit queue and the copies as read are touched in part or only once:
// huge pages there would only add resident memory.
constexpr int STORE_ARRAYS = 6;
static array_place store_places[STORE_ARRAYS];

static void find_places() {
#define PLACE(array, capacity, per_variable, extra, huge)                                    \
  array_place{code_address(array), sizeof(array[0]), capacity, per_variable, extra, huge, \
              store_places[k++].used}
  int k = 0;
  const array_place places[STORE_ARRAYS] = {
      PLACE(occ_offset, MAX_VARS + 1, true, 1, true),
      PLACE(fix, MAX_VARS, true, 0, false),
      PLACE(clause_offset, MAX_CLAUSES + 1, false, 1, true),
      PLACE(clause_delete, MAX_CLAUSES, false, 0, true),
      PLACE(unitclause_queue, MAX_CLAUSES, false, 0, false),
      PLACE(org_offset, MAX_CLAUSES + 1, false, 1, false)};
#undef PLACE
  memcpy(store_places, places, sizeof places);
}

void allocate_arrays() {
  store_generation++;
  find_places();
  map_places(store_places, STORE_ARRAYS, (size_t)num_vars + 1,
             num_clauses > 0 ? (size_t)num_clauses : 1, "the arrays of the variables and clauses");
}

void build_occurrences() {
  if (occurrences_built) return;
  occurrences_built = true;
  // Counted in one tight pass: the counts lie anywhere in memory, and a
  // loop that does nothing else keeps many of these accesses in flight.
  // The count of v goes to occ_offset[v + 1], whose prefix sums then give
  // every list's start.
  for (int v = 0; v <= num_vars + 1; v++) occ_offset[v] = 0;
  const lit_code* end = clause_codes + clause_codes_used;
  for (int c = 0; c < num_clauses; c++) {
    const lit_code* lits = clause_lits(c);
    for (const lit_code *l = lits, *e = lits + clause_length(c); l < e; l++) {
      if (l + 16 < end) __builtin_prefetch(&occ_offset[lit_var(l[16]) + 1], 1);
      occ_offset[lit_var(*l) + 1]++;
    }
  }
  for (int v = 1; v <= num_vars + 1; v++) occ_offset[v] += occ_offset[v - 1];
  const size_t total = occ_offset[num_vars + 1];
  occ_codes = (occ_code*)checked_alloc((total ? total : 1) * sizeof(occ_code),
                                       "the occurrence lists");
  // Per variable the last clause + 1 that held it, for the repeats.
  uint32_t* seen = (uint32_t*)checked_alloc(((size_t)num_vars + 1) * sizeof(uint32_t),
                                            "the occurrence lists");
  memset(seen, 0, ((size_t)num_vars + 1) * sizeof(uint32_t));
  // occ_offset[v] is the next free entry of v's list while they fill, and
  // then the start of the next list: shifted back by one variable after.
  for (int c = 0; c < num_clauses; c++) {
    const lit_code* lits = clause_lits(c);
    const lit_code* e = lits + clause_length(c);
    int repeats = 0;
    for (const lit_code* l = lits; l < e; l++) {
      repeats |= seen[lit_var(*l)] == (uint32_t)c + 1;
      seen[lit_var(*l)] = (uint32_t)c + 1;
    }
    for (const lit_code* l = lits; l < e; l++) {
      if (l + 16 < end) {
        // The cursor of a variable a little ahead, and the entry it points
        // at for one nearer.
        __builtin_prefetch(&occ_offset[lit_var(l[16])]);
        __builtin_prefetch(occ_codes + occ_offset[lit_var(l[8])], 1);
      }
      occ_codes[occ_offset[lit_var(*l)]++] = make_occ(c, lit_sign(*l), repeats);
    }
  }
  free(seen);
  for (int v = num_vars; v >= 1; v--) occ_offset[v] = occ_offset[v - 1];
  occ_offset[0] = 0;
}

void release_occurrences() {
  free(occ_codes);
  occ_codes = nullptr;
  occurrences_built = false;
}

void release_store() {
  free(clause_codes);
  free(org_codes);
  release_occurrences();
  free(fixed_value);
  clause_codes = org_codes = nullptr;
  fixed_value = nullptr;
  clause_codes_used = 0;
  find_places();
  release_places(store_places, STORE_ARRAYS);

  num_vars = num_clauses = 0;
  ratio = 0;
  simplify = 0;
  unitclause_queue_beg_pointer = unitclause_queue_end_pointer = 0;
  first_empty_clause = -1;
  clause_stride = org_stride = 0;
  store_generation++;
}

void fix_value(int v, int value) {
  if (!fixed_value) {
    fixed_value = (unsigned char*)checked_alloc((size_t)num_vars + 1, "the fixed values");
    memset(fixed_value, 0, (size_t)num_vars + 1);
  }
  fix[v] = 1;
  fixed_value[v] = (unsigned char)value;
}
