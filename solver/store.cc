// Storage of the instance store and the search state: the global arrays,
// sized to the instance in one mapping once the header is read, and the
// allocation helpers.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "ranking.h"
#include "solver.h"

int num_vars;
int num_clauses;
double ratio;
int simplify;

literal** clause_lit;
int* clause_lit_count;
int* clause_delete;
literal** var_lit;
int* var_lit_count;
literal** org_clause_lit;
int* org_clause_lit_count;
int* fix;
literal* unitclause_queue;
int unitclause_queue_beg_pointer;
int unitclause_queue_end_pointer;
int** var_neighbor;
int first_empty_clause = -1;
int clause_stride;

literal* clause_block;
literal* var_lit_block;
literal* org_clause_block;
int* neighbor_block;
size_t clause_block_records;
size_t var_lit_block_records;
size_t neighbor_block_entries;

clause_slot* clause_slots;
var_slot* var_slots;
int* unsat_stack;
int unsat_stack_fill_pointer;
int* unsatvar_stack;
int unsatvar_stack_fill_pointer;
int* goodvar_stack;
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

// The arrays of one instance live in one anonymous mapping, zero as it comes
// from the kernel and touched only as far as the search uses them.  An
// array of at least a huge page starts on a huge page, and only the whole
// huge pages inside it are advised, so that no array holds more memory than
// its entries need; the smaller ones start on a cache line.  Every array is
// followed by a zero cache line of its own.
static char* arrays_mapping;
static size_t arrays_mapping_bytes;

constexpr size_t CACHE_LINE = 64;

static size_t align_up(size_t x, size_t to) { return (x + to - 1) & ~(to - 1); }

static size_t array_alignment(size_t bytes) {
  return bytes >= HUGE_PAGE ? HUGE_PAGE : CACHE_LINE;
}

// Calls place(pointer, entries) for every array, per variable and per
// clause, in the order of the mapping.
template <typename Place>
static void each_array(size_t vars, size_t clauses, Place place) {
  place(var_slots, vars);
  place(var_lit, vars);
  place(var_lit_count, vars);
  place(var_neighbor, vars);
  place(fix, vars);
  place(unsatvar_stack, vars);
  place(goodvar_stack, vars);
  place(clause_slots, clauses);
  place(clause_lit, clauses);
  place(clause_lit_count, clauses);
  place(clause_delete, clauses);
  place(unsat_stack, clauses);
  // One slot per clause: every clause queues at most one unit literal.
  place(unitclause_queue, clauses);
  place(org_clause_lit, clauses);
  place(org_clause_lit_count, clauses);
}

static void release_arrays() {
  if (arrays_mapping) munmap(arrays_mapping, arrays_mapping_bytes);
  arrays_mapping = nullptr;
  arrays_mapping_bytes = 0;
  each_array(0, 0, [](auto*& array, size_t) { array = nullptr; });
  good_ranking.stack = unsat_ranking.stack = nullptr;
}

void allocate_arrays() {
  release_arrays();
  size_t vars = (size_t)num_vars + 1;
  size_t clauses = num_clauses > 0 ? (size_t)num_clauses : 1;
  size_t total = 0;
  each_array(vars, clauses, [&](auto*& array, size_t entries) {
    size_t bytes = entries * sizeof(array[0]);
    total = align_up(total, array_alignment(bytes)) + bytes + CACHE_LINE;
  });
  // Room to move the start onto a huge page; the slack is unmapped again.
  size_t reserve = total + HUGE_PAGE;
  void* p = mmap(nullptr, reserve, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) out_of_memory(total, "the arrays of the variables and clauses");
  char* raw = (char*)p;
  char* base = (char*)align_up((uintptr_t)raw, HUGE_PAGE);
  size_t mapped = align_up(total, (size_t)getpagesize());
  if (base > raw) munmap(raw, base - raw);
  if (raw + reserve > base + mapped)
    munmap(base + mapped, raw + reserve - (base + mapped));
  arrays_mapping = base;
  arrays_mapping_bytes = mapped;
  size_t offset = 0;
  each_array(vars, clauses, [&](auto*& array, size_t entries) {
    size_t bytes = entries * sizeof(array[0]);
    offset = align_up(offset, array_alignment(bytes));
    array = (std::remove_reference_t<decltype(array)>)(base + offset);
    use_huge_pages(base + offset, bytes);
    offset += bytes + CACHE_LINE;
  });
  // The rankings read the stacks they rank through a pointer of their own.
  good_ranking.stack = goodvar_stack;
  unsat_ranking.stack = unsatvar_stack;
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

void reset_solver() {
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
