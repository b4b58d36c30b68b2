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

#include <string>

#include "../tests/support/store_check.h"
#include "formula/check.h"
#include "formula/preprocess.h"
#include "formula/store.h"
#include "input/reader.h"
#include "walks/cc/cc.h"
#include "walks/cc/state.h"
#include "walks/walk.h"

// Returns what parse_instance() returned; *breach gets the store breach of
// an instance that reads (tests/support/store_check.h), or null.  The
// caller resets the store.
inline int run_reader_steps(int fd, const char* name,
                            const char** breach = nullptr) {
  int ok = parse_instance(fd, name);
  if (breach) {
    static std::string found;
    found = ok == 1 ? store_breach(StoreStage::as_read) : "";
    *breach = found.empty() ? nullptr : found.c_str();
  }
  if (ok == 1 && first_empty_clause < 0) {
    srandom(1);
    if (unitclause_queue_end_pointer > 0) preprocess();
    allocate_search_state();
    build_neighbor_relation();
    set_clause_weighting();
    init();
    local_search(200);
    if (unsat_stack_fill_pointer == 0) verify_sol(cc_walk.model(nullptr));
  }
  return ok;
}

// The largest input that goes through a pipe without a second thread: the
// most that Linux lets a pipe hold unless its administrator raised it, and
// the largest corpus entry.
constexpr size_t PIPE_INPUT_MAX = 1 << 20;

// Writes the bytes into a pipe and closes its write end; returns the read
// end, or -1 when the input is too large for that.  A pipe holds 64 KiB
// until it is asked for more.
inline int pipe_with(const uint8_t* data, size_t size) {
  if (size > PIPE_INPUT_MAX) return -1;
  int fds[2];
  if (pipe(fds) != 0) abort();
  if (size > 65536 && fcntl(fds[1], F_SETPIPE_SZ, (int)size) < (int)size) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fds[1], data + done, size - done);
    if (n <= 0) abort();
    done += (size_t)n;
  }
  close(fds[1]);
  return fds[0];
}
