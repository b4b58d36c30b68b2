// What the fuzz target and the corpus replay test do with one input: read it
// from a descriptor; when it reads and has no empty clause, run unit
// propagation, the neighbour lists and one short try of the search with its
// check, so that whatever the reader lets through also reaches the code that
// trusts it.  Each input is read twice: from a regular file, whose size lets
// the reader size its clause block at once, and from a pipe, where the block
// starts small and has to grow.  What a read leaves in the store is checked
// against the reader's rules before the search changes it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "solver.h"

// Checks what the reader left in the store against its own rules; returns
// the first breach found, or null.
inline const char* store_breach() {
  long long literals = 0;
  int units = 0, empty = -1;
  if (num_vars < 0 || num_vars >= MAX_VARS || num_clauses < 0 ||
      num_clauses >= MAX_CLAUSES)
    return "counts beyond the capacities";
  for (int i = 0; i < num_clauses; i++) {
    const literal* lits = clause_lit[i];
    int n = clause_lit_count[i];
    if (!lits || n < 0) return "a clause without a list";
    for (int j = 0; j < n; j++) {
      if (lits[j].clause_index != i) return "a record names another clause";
      if (lits[j].var_index < 1 || lits[j].var_index > num_vars)
        return "a record names no variable of the header";
      if (lits[j].polarity != 0 && lits[j].polarity != 1)
        return "a polarity other than 0 or 1";
    }
    if (lits[n].var_index != 0 || lits[n].clause_index != -1)
      return "a clause list without its sentinel";
    if (clause_delete[i] != (n == 1 ? 1 : 0))
      return "clause_delete does not mark exactly the unit clauses";
    if (n == 1) units++;
    if (n == 0 && empty < 0) empty = i;
    if (simplify == 1) {
      if (org_clause_lit_count[i] != n) return "a copy as read of another size";
      for (int j = 0; j < n; j++)
        if (org_clause_lit[i][j].var_index != lits[j].var_index ||
            org_clause_lit[i][j].polarity != lits[j].polarity)
          return "a copy as read that differs";
    }
    literals += n;
  }
  if (units != unitclause_queue_end_pointer) return "unit queue miscounted";
  if ((units > 0) != (simplify == 1)) return "simplify does not match units";
  if (empty != first_empty_clause) return "first_empty_clause is wrong";
  long long occurrences = 0;
  for (int v = 1; v <= num_vars; v++) {
    const literal* occ = var_lit[v];
    int n = var_lit_count[v];
    if (!occ || n < 0) return "a variable without an occurrence list";
    for (int k = 0; k < n; k++)
      if (occ[k].var_index != v) return "an occurrence of another variable";
    if (occ[n].clause_index != -1) return "an occurrence list without sentinel";
    occurrences += n;
  }
  if (occurrences != literals) return "occurrences and literals differ";
  return nullptr;
}

// Returns what parse_instance() returned; *breach gets store_breach() of
// an instance that reads.  The caller resets the store.
inline int run_reader_steps(int fd, const char* name,
                            const char** breach = nullptr) {
  int ok = parse_instance(fd, name);
  if (breach) *breach = ok == 1 ? store_breach() : nullptr;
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

// The largest input that goes through a pipe without a second thread: what
// the pipe holds by default.
constexpr size_t PIPE_INPUT_MAX = 65536;

// Writes the bytes into a pipe and closes its write end; returns the read
// end, or -1 when the input is too large for that.
inline int pipe_with(const uint8_t* data, size_t size) {
  if (size > PIPE_INPUT_MAX) return -1;
  int fds[2];
  if (pipe(fds) != 0) abort();
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fds[1], data + done, size - done);
    if (n <= 0) abort();
    done += (size_t)n;
  }
  close(fds[1]);
  return fds[0];
}
