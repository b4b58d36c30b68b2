// The solver program with its tunables set from the command line:
//   pinned_run [name=value ...] -- FILE SEED
// sets each tunable (tunables.h) and then runs the solver on FILE and SEED
// exactly as the solver program does, so that a run under any setting can
// be pinned by its output.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "run/program.h"
#include "tunables.h"

// In the sanitizer build the leak check at exit scans the solver's
// gigabytes of global arrays and takes most of a second per run; every
// other error of AddressSanitizer and UBSan is still caught.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
    std::string error;
    if (!set_tunable(argv[i], &error)) {
      fprintf(stderr, "pinned_run: %s\n", error.c_str());
      return 2;
    }
  }
  if (i == argc) {
    fprintf(stderr, "usage: pinned_run [name=value ...] -- FILE SEED\n");
    return 2;
  }
  std::vector<char*> args;
  args.push_back(argv[0]);
  for (i++; i < argc; i++) args.push_back(argv[i]);
  args.push_back(nullptr);
  return solver_main((int)args.size() - 1, args.data());
}
