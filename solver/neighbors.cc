// Neighbour lists for configuration checking: for every non-fixed variable,
// the variables it shares a live clause with, in the order in which they are
// first met along its occurrence list, each once, ended by 0.  All lists sit
// in one block that grows as it is filled.
#include <cstdlib>

#include "solver.h"

int temp_neighbor[MAX_VARS];
int temp_neighbor_count;
int neighbor_flag[MAX_VARS];

void build_neighbor_relation() {
  // A live clause of length k gives each of its variables at most k - 1
  // neighbours, so the occurrence records bound the block from above; start
  // with a fraction of that and grow when needed.
  size_t capacity = (size_t)num_vars + 16;
  for (int v = 1; v <= num_vars; v++) capacity += var_lit_count[v];
  size_t used = 0;
  int* block = (int*)checked_alloc(capacity * sizeof(int), "the neighbour lists");
  for (int v = 1; v <= num_vars; v++) {
    if (fix[v] == 1) continue;
    neighbor_flag[v] = 1;
    int count = 0;
    const literal* occ = var_lit[v];
    for (int k = 0, n = var_lit_count[v]; k < n; k++) {
      int c = occ[k].clause_index;
      if (clause_delete[c] == 1) continue;
      const literal* lits = clause_lit[c];
      for (int j = 0, m = clause_lit_count[c]; j < m; j++) {
        int u = lits[j].var_index;
        if (neighbor_flag[u] != 1) {
          neighbor_flag[u] = 1;
          temp_neighbor[count++] = u;
        }
      }
    }
    temp_neighbor_count = count;
    neighbor_flag[v] = 0;
    if (used + count + 1 > capacity) {
      while (used + count + 1 > capacity) capacity *= 2;
      block = (int*)checked_realloc(block, capacity * sizeof(int),
                                    "the neighbour lists");
    }
    int* list = block + used;
    for (int i = 0; i < count; i++) {
      list[i] = temp_neighbor[i];
      neighbor_flag[temp_neighbor[i]] = 0;
    }
    list[count] = 0;
    used += count + 1;
  }
  if (used < capacity) {
    int* shrunk = (int*)realloc(block, (used ? used : 1) * sizeof(int));
    if (shrunk) block = shrunk;
  }
  neighbor_block = block;
  neighbor_block_entries = used;
  int* p = block;
  for (int v = 1; v <= num_vars; v++) {
    if (fix[v] == 1) continue;
    var_neighbor[v] = p;
    while (*p) p++;
    p++;
  }
}
