// The table of walks, the default first.  A new walk is its own file with
// its entry, and its name here.
#include "walks/walk.h"

// Each walk's entry is defined in its own file.
extern const walk cc_walk, prob_walk, cdcl_walk, auto_walk;

const walk* const walks[] = {&cc_walk, &prob_walk, &cdcl_walk, &auto_walk};
const int walk_count = sizeof walks / sizeof walks[0];

bool is_default_walk(const walk* w) { return w == walks[0]; }

const walk* find_walk(const char* name, size_t length) {
  for (const walk* w : walks)
    if (strlen(w->name) == length && strncmp(w->name, name, length) == 0) return w;
  return nullptr;
}
