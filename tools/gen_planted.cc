// gen_planted: write a random k-SAT instance with a planted model.
//
//   gen_planted VARS CLAUSES [--k K] [--seed S] [--units N] [--chains N]
//               [-o FILE]
//
// The instance goes to standard output unless -o names a file.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "generate.h"
#include "planted.h"

namespace {

// Turns the command line into a PlantedOptions, opens the output and hands both to write_planted,
// which signals failure by returning false or by throwing std::invalid_argument. All arguments are
// parsed before the output is opened, so a command line that fails to parse leaves an existing
// file untouched. The exit status is 2 for bad arguments, 1 for a failed open or write, and 0
// otherwise.
void usage() {
  fprintf(stderr,
          "usage: gen_planted VARS CLAUSES [--k K] [--seed S] [--units N] "
          "[--chains N] [-o FILE]\n");
}

}  // namespace

int main(int argc, char** argv) {
  PlantedOptions options;
  const char* path = nullptr;
  int positional = 0;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    long long v;
    if (arg == "-o" || arg == "--k" || arg == "--seed" || arg == "--units" ||
        arg == "--chains") {
      if (i + 1 >= argc) {
        fprintf(stderr, "gen_planted: %s needs a value\n", arg.c_str());
        return 2;
      }
      // The next argument is taken as it stands, even with a leading dash; the increment keeps the
      // loop from reading it again.
      const char* value = argv[++i];
      if (arg == "-o") {
        path = value;
        continue;
      }
      // The bound matches the type the value is narrowed to, so the casts below lose nothing: with
      // 32-bit ints, 4294967295 passes for --seed but not for --units.
      long long hi = arg == "--seed" ? (long long)UINT_MAX : (long long)INT_MAX;
      if (!parse_number(value, 0, hi, &v)) {
        fprintf(stderr, "gen_planted: bad value for %s: '%s'\n", arg.c_str(),
                value);
        return 2;
      }
      if (arg == "--k") options.k = (int)v;
      if (arg == "--seed") options.seed = (unsigned)v;
      if (arg == "--units") options.units = (int)v;
      if (arg == "--chains") options.chains = (int)v;
    } else if (positional < 2 && !arg.empty() && arg[0] != '-') {
      long long hi = positional == 0 ? (long long)INT_MAX : LLONG_MAX;
      if (!parse_number(argv[i], 0, hi, &v)) {
        fprintf(stderr, "gen_planted: bad %s: '%s'\n",
                positional == 0 ? "VARS" : "CLAUSES", argv[i]);
        return 2;
      }
      if (positional == 0) options.vars = (int)v;
      else options.clauses = v;
      positional++;
    } else {
      usage();
      return 2;
    }
  }
  if (positional != 2) {
    usage();
    return 2;
  }

  FILE* out = stdout;
  if (path && !(out = fopen(path, "wb"))) {
    fprintf(stderr, "gen_planted: cannot open %s: %s\n", path,
            strerror(errno));
    return 1;
  }
  bool ok;
  try {
    ok = write_planted(options, out);
  } catch (const std::invalid_argument& e) {
    fprintf(stderr, "gen_planted: %s\n", e.what());
    // Opening with "wb" has already created or emptied the file, so it is closed and removed.
    if (path) {
      fclose(out);
      remove(path);
    }
    return 2;
  }
  // Buffered output may fail only when flushed or closed, so both results count.
  if (fflush(out) != 0) ok = false;
  if (path && fclose(out) != 0) ok = false;
  if (!ok) {
    fprintf(stderr, "gen_planted: write failed\n");
    return 1;
  }
  return 0;
}
