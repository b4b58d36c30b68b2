// Fuzz target for a whole run: arbitrary bytes are read and, when they
// read, propagated and searched by every walk in single steps, each one
// cross-checked (run_steps.h); the store is reset after each input.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "run_steps.h"
#include "solver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The checks and the propagation write lines; keep them out of the log.
  int devnull = open("/dev/null", O_WRONLY);
  if (devnull >= 0) {
    fflush(stdout);
    dup2(devnull, STDOUT_FILENO);
    close(devnull);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = run_steps(data, size);
  if (!fault.empty()) {
    fprintf(stderr, "run fault: %s\n", fault.c_str());
    abort();
  }
  reset_solver();
  return 0;
}
