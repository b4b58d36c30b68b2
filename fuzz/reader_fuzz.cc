// Fuzz target for the DIMACS reader: arbitrary bytes go through the reader
// and, when they read, through a short search (reader_steps.h), once from a
// memory file and once from a pipe; the store is reset after each.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "formula/store.h"
#include "run/reset.h"
#include "reader_steps.h"
#include "target.h"

namespace {
int memory_file = -1;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quiet_stdout();
  memory_file = memfd_create("fuzz", 0);
  if (memory_file < 0) {
    perror("memfd_create");
    abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ftruncate(memory_file, 0) != 0) abort();
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(memory_file, data + done, size - done, (off_t)done);
    if (n <= 0) abort();
    done += (size_t)n;
  }
  if (lseek(memory_file, 0, SEEK_SET) != 0) abort();

  const char* breach = nullptr;
  run_reader_steps(memory_file, "fuzz", &breach);
  if (breach) crash_on("store", breach);
  reset_solver();

  int pipe_end = pipe_with(data, size);
  if (pipe_end >= 0) {
    run_reader_steps(pipe_end, "fuzz", &breach);
    if (breach) crash_on("store", breach);
    reset_solver();
    close(pipe_end);
  }
  return 0;
}
