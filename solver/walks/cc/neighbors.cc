// Neighbour lists for configuration checking: for every non-fixed variable,
// the variables it shares a live clause with, in the order in which they are
// first met along its occurrence list, each once.  All lists sit in one
// block, each from its offset to the next one's.
//
// Walking each variable's clauses in turn visits every clause once per
// literal at a random place in memory.  Instead the clauses are read once in
// order and each appends its other variables to the slots of its variables;
// since every occurrence list is in clause order, each slot then holds the
// variable's neighbours in the order of first meeting, with repeats, which
// a pass per slot drops.  A formula with long clauses would need slots far
// larger than the lists, and is built variable by variable instead.
//
// A large formula of short clauses gets no lists at all: there the lists
// took a sixth of the memory and a third of the start-up, and the flip,
// having just read the flipped variable's clauses, meets the neighbours in
// list order by walking them again (flip.cc).  The same walk serves a
// formula whose lists would hold far more than its clauses (long clauses of
// distinct variables, where a clause of n variables gives n lists of n - 1):
// such lists cost more memory than the walk costs time, since a flip then
// reads about as many clause records as it would read list entries.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "formula/store.h"
#include "walks/cc/cc.h"
#include "walks/cc/tuning.h"


int neighbor_walk_mode = -1;
size_t neighbor_walk_min = (size_t)4 << 20;
bool neighbor_walk;
int* neighbor_block;
size_t neighbor_block_entries;

// Scratch of the build, sized to the instance, in one block that is
// released when the build ends.  neighbor_flag[u] is 1 for the variable
// whose list is being built and for every variable already in it, and 0
// between two lists.
static char* scratch_block;
static int* temp_neighbor;
static int* neighbor_flag;
// Where each variable's slot starts, and how far it is filled.
static unsigned* slot_start;
static unsigned* slot_fill;

static void shrink_to(int* block, size_t used) {
  int* shrunk = (int*)realloc(block, (used ? used : 1) * sizeof(int));
  neighbor_block = shrunk ? shrunk : block;
  neighbor_block_entries = used;
}


// Variable by variable, with the flags telling in constant time whether a
// variable is listed already.  A clause that holds v several times stands
// in v's occurrence list that many times in a row; it is walked once, since
// a second walk could add nothing.  Gives up, freeing what it built, once
// the lists pass `limit` entries; returns whether it finished.
static bool build_by_variable(size_t limit) {
  size_t capacity = (size_t)num_vars + 16 + occ_offset[num_vars + 1];
  if (capacity > limit) capacity = limit;
  size_t used = 0;
  int* block = (int*)checked_alloc(capacity * sizeof(int), "the neighbour lists");
  for (int v = 1; v <= num_vars; v++) {
    neighbor_offset[v] = (uint32_t)used;
    if (fix[v] == 1) continue;
    neighbor_flag[v] = 1;
    int count = 0;
    const occ_code* occ = occurrences(v);
    int previous = -1;
    for (int k = 0, n = occurrence_count(v); k < n; k++) {
      int c = occ_clause(occ[k]);
      if (c == previous || clause_delete[c] == 1) continue;
      previous = c;
      const lit_code* lits = clause_lits(c);
      for (int j = 0, m = clause_length(c); j < m; j++) {
        int u = lit_var(lits[j]);
        if (neighbor_flag[u] != 1) {
          neighbor_flag[u] = 1;
          temp_neighbor[count++] = u;
        }
      }
    }
    neighbor_flag[v] = 0;
    if (used + count > limit) {
      for (int i = 0; i < count; i++) neighbor_flag[temp_neighbor[i]] = 0;
      free(block);
      return false;
    }
    if (used + count > capacity) {
      while (used + count > capacity) capacity *= 2;
      block = (int*)checked_realloc(block, capacity * sizeof(int),
                                    "the neighbour lists");
    }
    int* list = block + used;
    for (int i = 0; i < count; i++) {
      list[i] = temp_neighbor[i];
      neighbor_flag[temp_neighbor[i]] = 0;
    }
    used += count;
  }
  neighbor_offset[num_vars + 1] = (uint32_t)used;
  shrink_to(block, used);
  return true;
}

// Clause by clause into slots of (longest - 1) entries per occurrence,
// then the repeats dropped slot by slot; `total` entries hold every slot.
static void build_by_clause(int longest, size_t total) {
  int* block = (int*)checked_alloc(total * sizeof(int), "the neighbour lists");
  unsigned start = 0;
  for (int v = 1; v <= num_vars; v++) {
    slot_start[v] = slot_fill[v] = start;
    if (fix[v] != 1) start += (unsigned)(longest - 1) * (unsigned)occurrence_count(v);
  }
  const lit_code* clauses_end = clause_codes + clause_codes_used;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    const lit_code* lits = clause_lits(c);
    int n = clause_length(c);
    // The slots of the variables a few codes ahead, and first their fill.
    if (lits + 16 < clauses_end) {
      __builtin_prefetch(&slot_fill[lit_var(lits[16])]);
      __builtin_prefetch(block + slot_fill[lit_var(lits[8])], 1);
    }
    for (int j = 0; j < n; j++) {
      int v = lit_var(lits[j]);
      int* slot = block + slot_fill[v];
      for (int t = 0; t < n; t++)
        if (lit_var(lits[t]) != v) *slot++ = lit_var(lits[t]);
      slot_fill[v] = (unsigned)(slot - block);
    }
  }
  // Drop the repeats slot by slot, moving each list down to close the gaps.
  size_t used = 0;
  for (int v = 1; v <= num_vars; v++) {
    neighbor_offset[v] = (uint32_t)used;
    if (fix[v] == 1) continue;
    const int* from = block + slot_start[v];
    const int* end = block + slot_fill[v];
    int* list = block + used;
    int count = 0;
    for (; from < end; from++) {
      int u = *from;
      if (!neighbor_flag[u]) {
        neighbor_flag[u] = 1;
        list[count++] = u;
      }
    }
    for (int i = 0; i < count; i++) neighbor_flag[list[i]] = 0;
    used += count;
  }
  neighbor_offset[num_vars + 1] = (uint32_t)used;
  shrink_to(block, used);
}

// The scratch arrays, num_vars + 1 entries of 4 bytes each, carved from one
// block so that each starts at another offset within a page.  Separate
// allocations of this size all start page-aligned: the entries of one
// variable then share their offset modulo 4096, the loads of one array
// wait on the stores to another (4K aliasing), and the build of p100k took
// 8% longer.
constexpr size_t PAGE = 4096, SCRATCH_STAGGER = 17 * 64;

static void take_scratch() {
  size_t bytes = ((size_t)num_vars + 1) * 4;
  scratch_block = (char*)checked_alloc(3 * (bytes + PAGE + SCRATCH_STAGGER),
                                       "the neighbour scratch");
  char* p = scratch_block;
  void* arrays[3];
  for (int k = 0; k < 3; k++) {
    uintptr_t page = ((uintptr_t)p + PAGE - 1) & ~(uintptr_t)(PAGE - 1);
    arrays[k] = (void*)(page + k * SCRATCH_STAGGER);
    p = (char*)arrays[k] + bytes;
  }
  neighbor_flag = (int*)arrays[0];
  memset(neighbor_flag, 0, bytes);
  // The slots for the build clause by clause, the list being built for the
  // build variable by variable.
  slot_start = (unsigned*)arrays[1];
  slot_fill = (unsigned*)arrays[2];
  temp_neighbor = (int*)arrays[1];
}

static void drop_scratch() {
  free(scratch_block);
  scratch_block = nullptr;
  temp_neighbor = neighbor_flag = nullptr;
  slot_start = slot_fill = nullptr;
}

static void use_walk() {
  neighbor_walk = true;
  neighbor_block = nullptr;
  neighbor_block_entries = 0;
}

void release_neighbors() {
  free(neighbor_block);
  neighbor_block = nullptr;
  neighbor_block_entries = 0;
  neighbor_walk = false;
}

void build_neighbor_relation() {
  // The lists, and the flip without them, walk the occurrence lists.
  build_occurrences();
  release_neighbors();
  size_t literals = 0;
  int longest = 0;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    literals += (size_t)clause_length(c);
    if (clause_length(c) > longest) longest = clause_length(c);
  }
  neighbor_walk = neighbor_walk_mode < 0
                      ? literals >= neighbor_walk_min && longest <= NEIGHBOR_WALK_LONGEST
                      : neighbor_walk_mode == 1;
  if (neighbor_walk) {
    use_walk();
    return;
  }
  take_scratch();
  // A slot of (longest clause - 1) entries per occurrence holds everything
  // the clauses offer a variable.  With long clauses that is far more than
  // the lists need; then build variable by variable.
  size_t total = (size_t)(longest > 1 ? longest - 1 : 0) * literals + 1;
  if (longest <= 5 && total <= 0xffffffffu) {
    build_by_clause(longest, total);
  } else {
    // Unless told to make lists whatever they cost, give up on them once
    // they are far more than the clauses; and always once their offsets
    // would pass 32 bits.
    size_t limit = neighbor_walk_mode == 0
                       ? SIZE_MAX
                       : WALK_ENTRIES_PER_LITERAL * literals + WALK_ENTRIES_FLOOR;
    if (limit > 0xffffffffu) limit = 0xffffffffu;
    if (!build_by_variable(limit)) use_walk();
  }
  drop_scratch();
}
