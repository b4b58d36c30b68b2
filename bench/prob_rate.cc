// prob_rate WALK FILE SEED FLIPS
//
// The flip rate of one walk (cc or prob) in-process: reads the instance,
// propagates its units, prepares the walk, and runs tries with the seed
// until FLIPS flips are made (a try that finds a model is followed by a
// fresh one, as the solver would start it).  Only the flip loops are timed.
// Prints one line: walk=... flips=... tries=... search_s=... flips_per_s=...
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "solver.h"
#include "walk_prob.h"

static double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
  if (argc != 5 || (strcmp(argv[1], "cc") != 0 && strcmp(argv[1], "prob") != 0)) {
    fprintf(stderr, "usage: prob_rate cc|prob FILE SEED FLIPS\n");
    return 2;
  }
  const bool prob = strcmp(argv[1], "prob") == 0;
  if (build_instance(argv[2]) != 1) {
    fprintf(stderr, "prob_rate: cannot read %s\n", argv[2]);
    return 2;
  }
  unsigned seed = (unsigned)atol(argv[3]);
  long long budget = atoll(argv[4]);
  srandom(seed);
  if (unitclause_queue_end_pointer > 0) preprocess();
  if (prob) prob_setup(seed);
  else build_neighbor_relation();

  long long flips = 0;
  int tries = 0;
  double search = 0;
  while (flips < budget) {
    if (prob) prob_init();
    else {
      set_clause_weighting();
      init();
    }
    int limit = budget - flips > 2000000000 ? 2000000000 : (int)(budget - flips);
    double t0 = now();
    if (prob) {
      step = 0;
      prob_search(limit, false);
    } else {
      local_search(limit);
    }
    search += now() - t0;
    flips += step;
    tries++;
    if (step == 0) break;  // nothing to flip: solved by propagation alone
  }
  printf("walk=%s flips=%lld tries=%d search_s=%.4f flips_per_s=%.0f\n", argv[1], flips,
         tries, search, search > 0 ? flips / search : 0.0);
  return 0;
}
