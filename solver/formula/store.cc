// Storage of the instance store and the search state: the per-variable and
// per-clause arrays, mapped at their fixed places once the header has given
// the sizes, the counters, and the allocation helpers.
#include "formula/store.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "walks/cc/ranking.h"
#include "walks/cc/state.h"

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
clause_slot clause_slots[MAX_CLAUSES];
var_slot var_slots[MAX_VARS];
int unsat_stack[MAX_CLAUSES];
int unsatvar_stack[MAX_VARS];
int goodvar_stack[MAX_VARS];
#endif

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

int unsat_stack_fill_pointer;
int unsatvar_stack_fill_pointer;
int goodvar_stack_fill_pointer;

// Every array of the store and the search state, in the order of their
// places: the link (CMakeLists.txt) puts them one below the other under the
// program's first byte, each in a room of its own.
struct array_place {
  void* start;
  size_t entry_bytes;
  bool per_clause;
  bool huge;  // read at random places by the search: advised huge pages
};

// Built by code rather than by a static initializer: the link gives the
// places as absolute symbols, which only code addresses relative to itself
// (and so wherever the program was loaded); data holding them would need a
// relocation that the link does not make.
constexpr int ARRAY_COUNT = 15;
static array_place array_places[ARRAY_COUNT];

// The address of an array as the code computes it; the barrier keeps the
// compiler from folding a table of them into static data.
static void* code_address(void* p) {
  asm volatile("" : "+r"(p));
  return p;
}

static void find_places() {
#define PLACE(array, per_clause, huge) \
  {code_address(array), sizeof(array[0]), per_clause, huge}
  // The unit queue and the copies as read are touched in part or only once:
  // huge pages there would only add resident memory.
  const array_place places[ARRAY_COUNT] = {
      PLACE(var_slots, false, true),         PLACE(var_lit, false, true),
      PLACE(var_lit_count, false, true),     PLACE(var_neighbor, false, true),
      PLACE(fix, false, false),              PLACE(unsatvar_stack, false, true),
      PLACE(goodvar_stack, false, true),     PLACE(clause_slots, true, true),
      PLACE(clause_lit, true, true),         PLACE(clause_lit_count, true, true),
      PLACE(clause_delete, true, true),      PLACE(unsat_stack, true, true),
      PLACE(unitclause_queue, true, false),  PLACE(org_clause_lit, true, false),
      PLACE(org_clause_lit_count, true, false)};
#undef PLACE
  memcpy(array_places, places, sizeof places);
  // The rankings' pointers to the stacks they rank are static data too.
  good_ranking.stack = goodvar_stack;
  unsat_ranking.stack = unsatvar_stack;
}

static size_t entries_of(const array_place& a, size_t vars, size_t clauses) {
  return a.per_clause ? clauses : vars;
}

// The bytes mapped from the page each array begins in (its entries and one
// zero page after them), or 0; the entries zeroed in static storage.
static size_t array_used[ARRAY_COUNT];

#ifdef SOLVER_ARRAYS_MAPPED
// The page an array begins in: an array may begin inside one.
static char* page_start(void* p) {
  return (char*)((uintptr_t)p & ~(uintptr_t)(getpagesize() - 1));
}
#endif

static void release_arrays() {
  find_places();
  for (int k = 0; k < ARRAY_COUNT; k++) {
#ifdef SOLVER_ARRAYS_MAPPED
    if (array_used[k]) munmap(page_start(array_places[k].start), array_used[k]);
#else
    if (array_used[k]) memset(array_places[k].start, 0, array_used[k]);
#endif
    array_used[k] = 0;
  }
}

#ifdef SOLVER_ARRAYS_MAPPED
extern "C" char __executable_start[];  // the program's first byte

// A place that the link got wrong would hand one array's entries to
// another: every array must have room for its full capacity before the
// next one and the program.  A program loaded too low for the places (as
// valgrind loads it) has none of them.
static void check_places(size_t total) {
  char* program = (char*)code_address(__executable_start);
  if ((char*)array_places[0].start > program)
    out_of_memory(total, "the arrays (the program is loaded too low for their places)");
  for (int k = 0; k < ARRAY_COUNT; k++) {
    const array_place& a = array_places[k];
    char* end = (char*)a.start + entries_of(a, MAX_VARS, MAX_CLAUSES) * a.entry_bytes;
    char* next = k + 1 < ARRAY_COUNT ? (char*)array_places[k + 1].start : program;
    if ((char*)a.start >= next || end + getpagesize() > next) {
      fprintf(stderr, "solver: the places of the arrays overlap (array %d)\n", k);
      abort();
    }
  }
}
#endif

void allocate_arrays() {
  release_arrays();
  const size_t page = (size_t)getpagesize();
  const size_t vars = (size_t)num_vars + 1;
  const size_t clauses = num_clauses > 0 ? (size_t)num_clauses : 1;
#ifdef SOLVER_ARRAYS_MAPPED
  size_t total = 0;
  for (const array_place& a : array_places)
    total += entries_of(a, vars, clauses) * a.entry_bytes;
  check_places(total);
#endif
  for (int k = 0; k < ARRAY_COUNT; k++) {
    const array_place& a = array_places[k];
    size_t bytes = entries_of(a, vars, clauses) * a.entry_bytes;
#ifdef SOLVER_ARRAYS_MAPPED
    char* first = page_start(a.start);
    size_t length = ((char*)a.start - first + bytes + page - 1) / page * page + page;
    void* got = mmap(first, length, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got != first) {
      // A kernel without MAP_FIXED_NOREPLACE takes the place as a hint.
      if (got != MAP_FAILED) munmap(got, length);
      release_arrays();
      out_of_memory(total, "the arrays of the variables and clauses");
    }
    array_used[k] = length;
#else
    (void)page;
    array_used[k] = bytes;
#endif
    if (a.huge) use_huge_pages(a.start, bytes);
  }
}

void reset_solver() {
  ranking_release();
  free(clause_block);
  free(var_lit_block);
  free(org_clause_block);
  free(neighbor_block);
  clause_block = var_lit_block = org_clause_block = nullptr;
  neighbor_block = nullptr;
  clause_block_records = var_lit_block_records = neighbor_block_entries = 0;
  release_arrays();

  num_vars = num_clauses = 0;
  ratio = 0;
  simplify = 0;
  unitclause_queue_beg_pointer = unitclause_queue_end_pointer = 0;
  first_empty_clause = -1;
  clause_stride = 0;
  neighbor_walk = false;
  unsat_stack_fill_pointer = unsatvar_stack_fill_pointer = 0;
  goodvar_stack_fill_pointer = 0;

  threshold = 0;
  p_scale = 0;
  scale_ave = 0;
  q_scale = 0;
  q_init = 0;
  ave_weight = 1;
  delta_total_weight = 0;
  tries = step = 0;
  max_tries = 10000;
  max_flips = 2000000000;
}
