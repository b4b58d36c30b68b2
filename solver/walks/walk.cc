// The table of walks in the order of SOLVER_WALKS, and the look-up by name.
#include "walks/walk.h"

#include <cstring>

#define SOLVER_WALK_ENTRY(name) &name##_walk,
const walk* const walks[] = {SOLVER_WALKS(SOLVER_WALK_ENTRY)};
#undef SOLVER_WALK_ENTRY
const int walk_count = sizeof walks / sizeof walks[0];

// Compares addresses, so a copy of the first entry does not count as the default.
bool is_default_walk(const walk* w) { return w == walks[0]; }

const walk* find_walk(const char* name, size_t length) {
  // The length test lets name be an unterminated slice: "prob:restarts" with length 4 finds prob,
  // while "pro" with length 3 finds nothing.
  for (const walk* w : walks)
    if (strlen(w->name) == length && strncmp(w->name, name, length) == 0) return w;
  return nullptr;
}

int search_bounded(const walk& w, walk_state* s, int step, int limit, bool track_fewest,
                   long long* work) {
  if (w.search_work) return w.search_work(s, step, limit, track_fewest, work);
  // The bound in *work is not read on this path; only limit caps the steps, and going from step
  // 100 to 250 leaves 150 there.
  const int reached = w.search(s, step, limit, track_fewest);
  *work = reached - step;
  return reached;
}
