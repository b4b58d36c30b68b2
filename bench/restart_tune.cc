// restart_tune [SETTING...] FILE FIRST_SEED LAST_SEED CAP_SECONDS
//
// The prob walk's restarts under other tunables, in-process: for each seed
// reads nothing anew but builds and seeds the walk afresh (so that no
// cache carries over), and runs tries until a model or CAP_SECONDS of CPU
// time.  A SETTING is NAME=VALUE of the restart tunables (tuning.h: base,
// cache, best, cachepick, cblow, cbhigh, oldest, weighted) or
// walk=NAME[:SETTINGS] (prob, prob:norestarts, prob:restarts, cc, auto).
// One line per seed:
//   seed=S solved=0|1 flips=F cpu_s=T restarts=R
// then one line with the median CPU time (a capped run counts as slower
// than any solved one) and the number solved.
#include <time.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formula/preprocess.h"
#include "formula/store.h"
#include "input/reader.h"
#include "walks/cc/state.h"
#include "walks/prob/tuning.h"
#include "walks/prob/walk_prob.h"
#include "walks/walk.h"

// Flips between looks at the clock; the course does not depend on it.
constexpr int TUNE_CHUNK = 16384;

static double cpu_now() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

static // The settings of the walk= setting, "" for its defaults.
const char* settings = "";

static bool apply_setting(const char* assignment, const walk** w) {
  const char* eq = strchr(assignment, '=');
  if (!eq) return false;
  size_t n = (size_t)(eq - assignment);
  const char* v = eq + 1;
  ProbRestartTuning& t = prob_restart_tuning;
  auto is = [&](const char* name) { return strlen(name) == n && strncmp(assignment, name, n) == 0; };
  if (is("walk")) {
    const char* colon = strchr(v, ':');
    size_t length = colon ? (size_t)(colon - v) : strlen(v);
    *w = find_walk(v, length);
    settings = colon ? colon + 1 : "";
    return *w && (!colon || ((*w)->takes && (*w)->takes(settings)));
  }
  if (is("base")) t.base_flips = atoi(v);
  else if (is("cache")) t.cache_size = atoi(v);
  else if (is("best")) t.start_best = atoi(v);
  else if (is("cachepick")) t.start_cache = atoi(v);
  else if (is("cblow")) t.cb_low = atof(v);
  else if (is("cbhigh")) t.cb_high = atof(v);
  else if (is("oldest")) t.oldest_percent = atoi(v);
  else if (is("weighted")) t.weighted_percent = atoi(v);
  else return false;
  return true;
}

int main(int argc, char** argv) {
  const walk* w = &prob_walk;
  int first = 1;
  while (first < argc && strchr(argv[first], '=')) {
    if (!apply_setting(argv[first], &w)) {
      fprintf(stderr, "restart_tune: bad setting %s\n", argv[first]);
      return 2;
    }
    first++;
  }
  if (argc - first != 4) {
    fprintf(stderr, "usage: restart_tune [SETTING...] FILE FIRST_SEED LAST_SEED CAP_SECONDS\n");
    return 2;
  }
  if (build_instance(argv[first]) != 1) {
    fprintf(stderr, "restart_tune: cannot read %s\n", argv[first]);
    return 2;
  }
  int low = atoi(argv[first + 1]), high = atoi(argv[first + 2]);
  double cap = atof(argv[first + 3]);
  if (unitclause_queue_end_pointer > 0) preprocess();
  double times[4096];
  int runs = 0, solved = 0;
  // Every seed gets an instance of its own, so that no cache carries over.
  const int max_flips = 2000000000;
  for (int seed = low; seed <= high && runs < 4096; seed++) {
    double t0 = cpu_now();
    walk_state* s = w->create(settings);
    w->build(s);
    w->seed(s, (unsigned)seed);
    long long flips = 0;
    bool found = false;
    while (!found && cpu_now() - t0 < cap) {
      w->start_try(s);
      int step = 0;
      while (step < max_flips && w->unsat_count(s) != 0 && cpu_now() - t0 < cap) {
        int limit = max_flips - step > TUNE_CHUNK ? step + TUNE_CHUNK : max_flips;
        step = w->search(s, step, limit, false);
      }
      flips += step;
      found = w->unsat_count(s) == 0;
    }
    double t = cpu_now() - t0;
    printf("seed=%d solved=%d flips=%lld cpu_s=%.4f restarts=%d\n", seed, found ? 1 : 0,
           flips, t, w == &prob_walk ? prob_restarts_made(s) : 0);
    w->destroy(s);
    times[runs++] = found ? t : 1e30;
    solved += found;
  }
  // The median, a capped run above every solved one.
  for (int i = 1; i < runs; i++)
    for (int j = i; j > 0 && times[j] < times[j - 1]; j--) {
      double x = times[j];
      times[j] = times[j - 1];
      times[j - 1] = x;
    }
  double median = runs ? times[(runs - 1) / 2] : 0;
  if (median >= 1e30) printf("median_cpu_s=>%g solved=%d/%d\n", cap, solved, runs);
  else printf("median_cpu_s=%.4f solved=%d/%d\n", median, solved, runs);
  return 0;
}
