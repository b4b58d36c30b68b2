// What the fuzz target and the corpus replay test do with one input: read it
// from a descriptor; when it reads and has no empty clause, run unit
// propagation, the neighbour lists and one short try of the search with its
// check, so that whatever the reader lets through also reaches the code that
// trusts it.  The caller resets the store afterwards.
#pragma once

#include <cstdlib>

#include "solver.h"

// Returns what parse_instance() returned.
inline int run_reader_steps(int fd, const char* name) {
  int ok = parse_instance(fd, name);
  if (ok == 1 && first_empty_clause < 0) {
    srandom(1);
    if (unitclause_queue_end_pointer > 0) preprocess();
    build_neighbor_relation();
    set_clause_weighting();
    init();
    local_search(200);
    if (unsat_stack_fill_pointer == 0) verify_sol();
  }
  return ok;
}
