// Runs of the solver binary from this test program skip the sanitizer's
// leak check at exit, which costs most of a second per run there; every
// other check of AddressSanitizer and UBSan stays on.  Include it once per
// test program whose runs are many and short.
#pragma once

#include <cstdlib>
#include <string>

inline const bool kNoLeakCheck = [] {
  std::string asan = "detect_leaks=0";
  if (const char* given = getenv("ASAN_OPTIONS")) asan = given + (":" + asan);
  return setenv("ASAN_OPTIONS", asan.c_str(), 1) == 0;
}();
