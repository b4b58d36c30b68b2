// prob_rate WALK FILE SEED FLIPS
//
// The flip rate of one walk of the table (cc, prob, ...) in-process: reads
// the instance, propagates its units, builds and seeds the walk, and runs
// tries until FLIPS flips are made (a try that finds a model is followed by
// a fresh one, as the solver would start it).  Only the walk's searches are
// timed.  Prints one line: walk=... flips=... tries=... search_s=...
// flips_per_s=...
#include <time.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formula/preprocess.h"
#include "formula/store.h"
#include "input/reader.h"
#include "walks/cc/state.h"
#include "walks/walk.h"

static double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
  const walk* w = argc == 5 ? find_walk(argv[1], strlen(argv[1])) : nullptr;
  if (!w) {
    fprintf(stderr, "usage: prob_rate WALK FILE SEED FLIPS  (WALK: a name of the walk table)\n");
    return 2;
  }
  if (build_instance(argv[2]) != 1) {
    fprintf(stderr, "prob_rate: cannot read %s\n", argv[2]);
    return 2;
  }
  unsigned seed = (unsigned)atol(argv[3]);
  long long budget = atoll(argv[4]);
  if (unitclause_queue_end_pointer > 0) preprocess();
  walk_state* s = w->create("");
  w->build(s);
  w->seed(s, seed);

  long long flips = 0;
  int tries = 0;
  double search = 0;
  while (flips < budget) {
    w->start_try(s);
    int limit = budget - flips > INT_MAX ? INT_MAX : (int)(budget - flips);
    double t0 = now();
    int step = 0;
    while (step < limit && w->unsat_count(s) != 0) step = w->search(s, step, limit, false);
    search += now() - t0;
    flips += step;
    tries++;
    if (step == 0) break;  // nothing to flip: solved by propagation alone
  }
  printf("walk=%s flips=%lld tries=%d search_s=%.4f flips_per_s=%.0f\n", argv[1], flips,
         tries, search, search > 0 ? flips / search : 0.0);
  w->destroy(s);
  return 0;
}
