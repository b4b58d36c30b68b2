// The shared assignment: a memfd with a header and the values as bits,
// guarded by a sequence counter (see shared_assignment.h).
#include "engine/shared_assignment.h"

#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr uint64_t AREA_MAGIC = 0x5348415245444153ull;  // "SHAREDAS"

// Retries of a reader whose copy a writer overtook.  A writer publishes
// between chunks of flips, so two overtakes in a row are already rare.
constexpr int READ_TRIES = 64;

struct area_header {
  uint64_t magic;
  int32_t vars;
  int32_t unsat;      // of the published assignment; INT_MAX while empty
  uint64_t sequence;  // odd while a writer copies; 0 before the first one
  uint64_t words[];   // bit v of the assignment is bit v % 64 of word v / 64
};

size_t word_count(int vars) { return ((size_t)vars + 1 + 63) / 64; }
size_t area_bytes(int vars) { return sizeof(area_header) + word_count(vars) * 8; }

}  // namespace

struct shared_assignment {
  area_header* header;
  size_t bytes;
  int fd;
};

static shared_assignment* wrap(int fd, size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  shared_assignment* area = (shared_assignment*)malloc(sizeof(shared_assignment));
  if (!area) {
    munmap(p, bytes);
    return nullptr;
  }
  area->header = (area_header*)p;
  area->bytes = bytes;
  area->fd = fd;
  return area;
}

shared_assignment* shared_assignment_create(int vars) {
  if (vars < 0) return nullptr;
  int fd = memfd_create("solver-assignment", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  size_t bytes = area_bytes(vars);
  shared_assignment* area = ftruncate(fd, (off_t)bytes) == 0 ? wrap(fd, bytes) : nullptr;
  if (!area) {
    close(fd);
    return nullptr;
  }
  area->header->magic = AREA_MAGIC;
  area->header->vars = vars;
  area->header->unsat = INT_MAX;
  return area;
}

shared_assignment* shared_assignment_map(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || (size_t)st.st_size < sizeof(area_header)) return nullptr;
  shared_assignment* area = wrap(fd, (size_t)st.st_size);
  if (!area) return nullptr;
  const area_header* h = area->header;
  if (h->magic != AREA_MAGIC || h->vars < 0 || area_bytes(h->vars) != area->bytes) {
    munmap(area->header, area->bytes);
    free(area);
    return nullptr;
  }
  return area;
}

void shared_assignment_close(shared_assignment* area) {
  if (!area) return;
  munmap(area->header, area->bytes);
  close(area->fd);
  free(area);
}

int shared_assignment_fd(const shared_assignment* area) { return area->fd; }
int shared_assignment_vars(const shared_assignment* area) { return area->header->vars; }
int shared_assignment_unsat(const shared_assignment* area) {
  return __atomic_load_n(&area->header->unsat, __ATOMIC_RELAXED);
}

int shared_assignment_publish(shared_assignment* area, const unsigned char* values,
                              long stride, int unsat, int only_if_fewer) {
  area_header* h = area->header;
  uint64_t s = __atomic_load_n(&h->sequence, __ATOMIC_RELAXED);
  if (s & 1) return 0;  // another writer is copying: never wait for it
  if (only_if_fewer && unsat >= __atomic_load_n(&h->unsat, __ATOMIC_RELAXED)) return 0;
  // Taking the odd count is the writer's lock.  The fence after it keeps
  // the stores below from being seen before the odd count: a reader that
  // sees any of them sees the count change (its acquire fence pairs with
  // this one).
  if (!__atomic_compare_exchange_n(&h->sequence, &s, s + 1, false, __ATOMIC_ACQUIRE,
                                   __ATOMIC_RELAXED))
    return 0;
  __atomic_thread_fence(__ATOMIC_RELEASE);
  const int vars = h->vars;
  const size_t words = word_count(vars);
  for (size_t w = 0; w < words; w++) {
    uint64_t bits = 0;
    long first = (long)w * 64;
    for (int b = 0; b < 64; b++) {
      long v = first + b;
      if (v >= 1 && v <= vars && values[v * stride]) bits |= 1ull << b;
    }
    __atomic_store_n(&h->words[w], bits, __ATOMIC_RELAXED);
  }
  __atomic_store_n(&h->unsat, unsat, __ATOMIC_RELAXED);
  __atomic_store_n(&h->sequence, s + 2, __ATOMIC_RELEASE);
  return 1;
}

int shared_assignment_read(shared_assignment* area, unsigned char* values,
                           uint64_t* seen, int* unsat) {
  area_header* h = area->header;
  const int vars = h->vars;
  const size_t words = word_count(vars);
  for (int attempt = 0; attempt < READ_TRIES; attempt++) {
    uint64_t before = __atomic_load_n(&h->sequence, __ATOMIC_ACQUIRE);
    if (before == 0 || before == *seen) return 0;  // nothing (new) published
    if (before & 1) continue;
    for (size_t w = 0; w < words; w++) {
      uint64_t bits = __atomic_load_n(&h->words[w], __ATOMIC_RELAXED);
      long first = (long)w * 64;
      for (int b = 0; b < 64; b++) {
        long v = first + b;
        if (v >= 1 && v <= vars) values[v] = (unsigned char)((bits >> b) & 1);
      }
    }
    int count = __atomic_load_n(&h->unsat, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if (__atomic_load_n(&h->sequence, __ATOMIC_RELAXED) != before) continue;
    *seen = before;
    *unsat = count;
    return 1;
  }
  return 0;
}
