// The arrays at their fixed places (places.h).
#include "base/places.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"

namespace {

#ifdef SOLVER_ARRAYS_MAPPED
// The page an array begins in: an array may begin inside one.
char* page_start(void* p) { return (char*)((uintptr_t)p & ~(uintptr_t)(getpagesize() - 1)); }

extern "C" char __executable_start[];  // the program's first byte

// Every array mapped so far, so that each is checked against all the
// others: the owners map theirs at different times.
constexpr int MOST_ARRAYS = 32;
const array_place* known[MOST_ARRAYS];
int known_count;

void remember(const array_place* a) {
  for (int k = 0; k < known_count; k++)
    if (known[k] == a) return;
  if (known_count == MOST_ARRAYS) abort();
  known[known_count++] = a;
}

// Every known array has room for its full capacity before the next one and
// the program.  A program loaded too low for the places (as valgrind loads
// it) has none of them.
void check_places(size_t total, const char* what) {
  char* program = (char*)code_address(__executable_start);
  for (int k = 0; k < known_count; k++) {
    const array_place& a = *known[k];
    if ((char*)a.start > program)
      out_of_memory(total, "the arrays (the program is loaded too low for their places)");
    char* end = (char*)a.start + a.capacity * a.entry_bytes;
    char* next = program;
    for (int j = 0; j < known_count; j++)
      if ((char*)known[j]->start > (char*)a.start && (char*)known[j]->start < next)
        next = (char*)known[j]->start;
    if (end + getpagesize() > next) {
      fprintf(stderr, "solver: the places of the arrays overlap (%s, array %d)\n", what, k);
      abort();
    }
  }
}
#endif

}  // namespace

void release_places(array_place* arrays, int count) {
  for (int k = 0; k < count; k++) {
    array_place& a = arrays[k];
#ifdef SOLVER_ARRAYS_MAPPED
    if (a.used) munmap(page_start(a.start), a.used);
#else
    if (a.used) memset(a.start, 0, a.used);
#endif
    a.used = 0;
  }
}

void map_places(array_place* arrays, int count, size_t vars, size_t clauses, const char* what) {
  release_places(arrays, count);
  auto entries = [&](int k) {
    return (arrays[k].per_variable ? vars : clauses) + (size_t)arrays[k].extra;
  };
  size_t total = 0;
  for (int k = 0; k < count; k++) total += entries(k) * arrays[k].entry_bytes;
#ifdef SOLVER_ARRAYS_MAPPED
  const size_t page = (size_t)getpagesize();
  for (int k = 0; k < count; k++) remember(&arrays[k]);
  check_places(total, what);
#endif
  for (int k = 0; k < count; k++) {
    array_place& a = arrays[k];
    size_t bytes = entries(k) * a.entry_bytes;
#ifdef SOLVER_ARRAYS_MAPPED
    char* first = page_start(a.start);
    size_t length = ((char*)a.start - first + bytes + page - 1) / page * page + page;
    void* got = mmap(first, length, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got != first) {
      // A kernel without MAP_FIXED_NOREPLACE takes the place as a hint.
      if (got != MAP_FAILED) munmap(got, length);
      release_places(arrays, count);
      out_of_memory(total, what);
    }
    a.used = length;
#else
    a.used = bytes;
#endif
    if (a.huge) use_huge_pages(a.start, bytes);
  }
}
