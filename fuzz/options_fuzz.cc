// Fuzz target for the option parser: arbitrary bytes, split at NUL bytes,
// are a command line, and its parse is held to what each of its endings
// promises (options_steps.h).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "options_steps.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Only the captured output of a parse is read; keep the rest out of the log.
  int devnull = open("/dev/null", O_WRONLY);
  if (devnull >= 0) {
    fflush(stdout);
    dup2(devnull, STDOUT_FILENO);
    close(devnull);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = options_steps(data, size);
  if (!fault.empty()) {
    fprintf(stderr, "options fault: %s\n", fault.c_str());
    abort();
  }
  return 0;
}
