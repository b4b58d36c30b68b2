// The monotonic clock in seconds, for every span of time the run measures.
#pragma once

#include <time.h>

inline double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}
