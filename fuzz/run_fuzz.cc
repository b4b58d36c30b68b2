// Fuzz target for a whole run: arbitrary bytes are read and, when they
// read, propagated and searched by every walk in single steps, each one
// cross-checked (run_steps.h); the store is reset after each input.
#include <cstddef>
#include <cstdint>

#include "formula/store.h"
#include "run/reset.h"
#include "run_steps.h"
#include "target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  crash_on("run", run_steps(data, size));
  reset_solver();
  return 0;
}
