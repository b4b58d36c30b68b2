// An assignment as a walk hands it to the check and the value lines.
#pragma once

#include <cstddef>
#include <cstring>

// The value (0 or 1) of variable v, for every v in 1..num_vars, fixed ones
// included, is the byte at base + v * stride.  The default walk hands over
// its cur_soln where it lies, inside the variable records, without a copy.
struct assignment {
  const unsigned char* base;
  size_t stride;
  int operator[](int v) const { return base[(size_t)v * stride]; }
};
