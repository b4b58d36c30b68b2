// Storage of the instance store and the search state: every global array of
// fixed capacity, zero from program start, and the allocation helpers.
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ranking.h"
#include "solver.h"

int num_vars;
int num_clauses;
double ratio;
int simplify;

literal* clause_lit[MAX_CLAUSES];
int clause_lit_count[MAX_CLAUSES];
int clause_delete[MAX_CLAUSES];
literal* var_lit[MAX_VARS];
int var_lit_count[MAX_VARS];
literal* org_clause_lit[MAX_CLAUSES];
int org_clause_lit_count[MAX_CLAUSES];
int fix[MAX_VARS];
literal unitclause_queue[MAX_CLAUSES];
int unitclause_queue_beg_pointer;
int unitclause_queue_end_pointer;
int* var_neighbor[MAX_VARS];
int first_empty_clause = -1;
int clause_stride;

literal* clause_block;
literal* var_lit_block;
literal* org_clause_block;
int* neighbor_block;
size_t clause_block_records;
size_t var_lit_block_records;
size_t neighbor_block_entries;

clause_slot clause_slots[MAX_CLAUSES];
var_slot var_slots[MAX_VARS];
int unsat_stack[MAX_CLAUSES];
int unsat_stack_fill_pointer;
int unsatvar_stack[MAX_VARS];
int unsatvar_stack_fill_pointer;
int goodvar_stack[MAX_VARS];
int goodvar_stack_fill_pointer;

static void out_of_memory(size_t bytes, const char* what) {
  begin_output();
  printf("c out of memory: %zu bytes for %s\n", bytes, what);
  fflush(stdout);
  note_status_printed();
  end_output();
  exit(255);
}

void use_huge_pages(void* start, size_t bytes) {
  const uintptr_t huge = HUGE_PAGE;
  uintptr_t begin = ((uintptr_t)start + huge - 1) & ~(huge - 1);
  uintptr_t end = ((uintptr_t)start + bytes) & ~(huge - 1);
  if (end > begin) madvise((void*)begin, end - begin, MADV_HUGEPAGE);
}

// Only whole huge pages inside the part an instance uses are advised, so
// that no array holds more memory than its entries need.
void advise_huge_pages() {
  size_t vars = (size_t)num_vars + 1, clauses = (size_t)num_clauses;
#define PER_VAR(array) use_huge_pages(array, vars * sizeof(array[0]))
#define PER_CLAUSE(array) use_huge_pages(array, clauses * sizeof(array[0]))
  PER_VAR(var_lit), PER_VAR(var_lit_count), PER_VAR(var_neighbor);
  PER_VAR(var_slots), PER_VAR(unsatvar_stack), PER_VAR(goodvar_stack);
  PER_CLAUSE(clause_lit), PER_CLAUSE(clause_lit_count), PER_CLAUSE(clause_delete);
  PER_CLAUSE(clause_slots), PER_CLAUSE(unsat_stack);
#undef PER_VAR
#undef PER_CLAUSE
}

// The list blocks are read at random places too.  A large block comes
// straight from the kernel, untouched, so advising it before it is filled
// gives it huge pages from the first write on.
static void advise_block(void* p, size_t bytes) {
  if (bytes >= 4 * HUGE_PAGE) use_huge_pages(p, bytes);
}

void* checked_alloc(size_t bytes, const char* what) {
  void* p = malloc(bytes);
  if (!p) out_of_memory(bytes, what);
  advise_block(p, bytes);
  return p;
}

void* checked_realloc(void* old, size_t bytes, const char* what) {
  void* p = realloc(old, bytes);
  if (!p) out_of_memory(bytes, what);
  advise_block(p, bytes);
  return p;
}

template <typename T>
static void zero(T* array, long long entries) {
  if (entries > 0) memset(array, 0, (size_t)entries * sizeof(T));
}

void reset_solver() {
  free(clause_block);
  free(var_lit_block);
  free(org_clause_block);
  free(neighbor_block);
  clause_block = var_lit_block = org_clause_block = nullptr;
  neighbor_block = nullptr;
  clause_block_records = var_lit_block_records = neighbor_block_entries = 0;

  long long vars = num_vars < 0 ? 0 : (long long)num_vars + 1;
  if (vars > MAX_VARS) vars = MAX_VARS;
  long long clauses = num_clauses < 0 ? 0 : num_clauses;
  if (clauses > MAX_CLAUSES) clauses = MAX_CLAUSES;
  long long units = unitclause_queue_end_pointer;

  zero(clause_lit, clauses);
  zero(clause_lit_count, clauses);
  zero(clause_delete, clauses);
  zero(org_clause_lit, clauses);
  zero(org_clause_lit_count, clauses);
  zero(var_lit, vars);
  zero(var_lit_count, vars);
  zero(fix, vars);
  zero(var_neighbor, vars);
  zero(unitclause_queue, units);

  zero(clause_slots, clauses);
  zero(var_slots, vars);
  zero(unsat_stack, clauses);
  zero(unsatvar_stack, vars);
  zero(goodvar_stack, vars);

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
