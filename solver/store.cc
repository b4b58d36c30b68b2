// Storage of the instance store and the search state: every global array of
// fixed capacity, zero from program start, and the allocation helpers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

literal* clause_block;
literal* var_lit_block;
literal* org_clause_block;
int* neighbor_block;
size_t clause_block_records;
size_t var_lit_block_records;
size_t neighbor_block_entries;

int cur_soln[MAX_VARS];
int clause_weight[MAX_CLAUSES];
int sat_count[MAX_CLAUSES];
int sat_var[MAX_CLAUSES];
int score[MAX_VARS];
int unsat_stack[MAX_CLAUSES];
int unsat_stack_fill_pointer;
int index_in_unsat_stack[MAX_CLAUSES];
int unsat_app_count[MAX_VARS];
int unsatvar_stack[MAX_VARS];
int unsatvar_stack_fill_pointer;
int index_in_unsatvar_stack[MAX_VARS];
int goodvar_stack[MAX_VARS];
int goodvar_stack_fill_pointer;
int already_in_goodvar_stack[MAX_VARS];
int conf_change[MAX_VARS];
int time_stamp[MAX_VARS];

static void out_of_memory(size_t bytes, const char* what) {
  printf("c out of memory: %zu bytes for %s\n", bytes, what);
  fflush(stdout);
  exit(255);
}

void* checked_alloc(size_t bytes, const char* what) {
  void* p = malloc(bytes);
  if (!p) out_of_memory(bytes, what);
  return p;
}

void* checked_realloc(void* old, size_t bytes, const char* what) {
  void* p = realloc(old, bytes);
  if (!p) out_of_memory(bytes, what);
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

  zero(cur_soln, vars);
  zero(clause_weight, clauses);
  zero(sat_count, clauses);
  zero(sat_var, clauses);
  zero(score, vars);
  zero(unsat_stack, clauses);
  zero(index_in_unsat_stack, clauses);
  zero(unsat_app_count, vars);
  zero(unsatvar_stack, vars);
  zero(index_in_unsatvar_stack, vars);
  zero(goodvar_stack, vars);
  zero(already_in_goodvar_stack, vars);
  zero(conf_change, vars);
  zero(time_stamp, vars);

  num_vars = num_clauses = 0;
  ratio = 0;
  simplify = 0;
  unitclause_queue_beg_pointer = unitclause_queue_end_pointer = 0;
  first_empty_clause = -1;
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
