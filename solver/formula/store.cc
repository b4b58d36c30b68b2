// Storage of the instance store: its per-variable and per-clause arrays,
// mapped at their fixed places once the header has given the sizes, its
// counters and its lists.
#include "formula/store.h"

#include <sys/mman.h>
#include <unistd.h>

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
literal* clause_lit[MAX_CLAUSES];
int clause_lit_count[MAX_CLAUSES];
int clause_delete[MAX_CLAUSES];
literal* var_lit[MAX_VARS];
int var_lit_count[MAX_VARS];
literal* org_clause_lit[MAX_CLAUSES];
int org_clause_lit_count[MAX_CLAUSES];
int fix[MAX_VARS];
literal unitclause_queue[MAX_CLAUSES];
int* var_neighbor[MAX_VARS];
#endif
unsigned char* fixed_value;

int unitclause_queue_beg_pointer;
int unitclause_queue_end_pointer;
int first_empty_clause = -1;
int clause_stride;

literal* clause_block;
literal* var_lit_block;
literal* org_clause_block;
int* neighbor_block;
size_t clause_block_records;
size_t var_lit_block_records;
size_t neighbor_block_entries;

// The store's arrays at their places (base/places.h), in the order of the
// link.  Filled by code rather than by a static initializer (code_address).
// The unit queue and the copies as read are touched in part or only once:
// huge pages there would only add resident memory.
constexpr int STORE_ARRAYS = 10;
static array_place store_places[STORE_ARRAYS];

static void find_places() {
#define PLACE(array, capacity, huge) \
  array_place{code_address(array), sizeof(array[0]), capacity, huge, store_places[k++].used}
  int k = 0;
  const array_place places[STORE_ARRAYS] = {
      PLACE(var_lit, MAX_VARS, true),           PLACE(var_lit_count, MAX_VARS, true),
      PLACE(var_neighbor, MAX_VARS, true),      PLACE(fix, MAX_VARS, false),
      PLACE(clause_lit, MAX_CLAUSES, true),     PLACE(clause_lit_count, MAX_CLAUSES, true),
      PLACE(clause_delete, MAX_CLAUSES, true),  PLACE(unitclause_queue, MAX_CLAUSES, false),
      PLACE(org_clause_lit, MAX_CLAUSES, false), PLACE(org_clause_lit_count, MAX_CLAUSES, false)};
#undef PLACE
  memcpy(store_places, places, sizeof places);
}

void allocate_arrays() {
  find_places();
  map_places(store_places, STORE_ARRAYS, MAX_VARS, (size_t)num_vars + 1,
             num_clauses > 0 ? (size_t)num_clauses : 1, "the arrays of the variables and clauses");
}

void release_store() {
  free(clause_block);
  free(var_lit_block);
  free(org_clause_block);
  free(neighbor_block);
  free(fixed_value);
  clause_block = var_lit_block = org_clause_block = nullptr;
  neighbor_block = nullptr;
  fixed_value = nullptr;
  clause_block_records = var_lit_block_records = neighbor_block_entries = 0;
  find_places();
  release_places(store_places, STORE_ARRAYS);

  num_vars = num_clauses = 0;
  ratio = 0;
  simplify = 0;
  unitclause_queue_beg_pointer = unitclause_queue_end_pointer = 0;
  first_empty_clause = -1;
  clause_stride = 0;
  neighbor_walk = false;
}

void fix_value(int v, int value) {
  if (!fixed_value) {
    fixed_value = (unsigned char*)checked_alloc((size_t)num_vars + 1, "the fixed values");
    memset(fixed_value, 0, (size_t)num_vars + 1);
  }
  fix[v] = 1;
  fixed_value[v] = (unsigned char)value;
}
