// Fuzz target for the option parser: arbitrary bytes, split at NUL bytes,
// are a command line, and its parse is held to what each of its endings
// promises (options_steps.h).
#include <cstddef>
#include <cstdint>

#include "options_steps.h"
#include "target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  crash_on("options", options_steps(data, size));
  return 0;
}
