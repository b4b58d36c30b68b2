// Heap memory for the run (memory.h).
#include "base/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "base/output.h"

void out_of_memory(size_t bytes, const char* what) {
  say_last("c out of memory: %zu bytes for %s", bytes, what);
  exit(255);
}

void use_huge_pages(void* start, size_t bytes) {
  const uintptr_t huge = HUGE_PAGE;
  uintptr_t begin = ((uintptr_t)start + huge - 1) & ~(huge - 1);
  uintptr_t end = ((uintptr_t)start + bytes) & ~(huge - 1);
  if (end > begin) madvise((void*)begin, end - begin, MADV_HUGEPAGE);
}

// The list blocks are read at random places too.  A large block comes
// straight from the kernel, untouched, so advising it before it is filled
// gives it huge pages from the first write on.
static void advise_block(void* p, size_t bytes) {
  if (bytes >= 4 * HUGE_PAGE) use_huge_pages(p, bytes);
}

void* checked_alloc(size_t bytes, const char* what) {
  void* p = malloc(bytes);
  if (!p) out_of_memory(bytes, what);
  advise_block(p, bytes);
  return p;
}

void* checked_realloc(void* old, size_t bytes, const char* what) {
  void* p = realloc(old, bytes);
  if (!p) out_of_memory(bytes, what);
  advise_block(p, bytes);
  return p;
}

