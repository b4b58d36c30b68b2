// What the fuzz targets share: standard output kept out of the fuzzer's log,
// and a fault found by a check reported as a crash.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The solver writes its lines to standard output; only what a target
// captures is read.
inline void quiet_stdout() {
  int devnull = open("/dev/null", O_WRONLY);
  if (devnull >= 0) {
    fflush(stdout);
    dup2(devnull, STDOUT_FILENO);
    close(devnull);
  }
}

// A check that fails is a crash like any other: the fuzzer keeps the input.
inline void crash_on(const char* kind, const std::string& fault) {
  if (fault.empty()) return;
  fprintf(stderr, "%s fault: %s\n", kind, fault.c_str());
  abort();
}
