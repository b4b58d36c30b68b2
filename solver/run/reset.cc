// Back to the state of a new process (reset.h).
#include "run/reset.h"

#include "formula/store.h"
#include "walks/cc/cc.h"
#include "walks/walk.h"

void reset_solver() {
  release_search_state();
  release_store();
  tries = step = 0;
  max_tries = 10000;
  max_flips = 2000000000;
}
