// Back to the state of a new process (reset.h).
#include "run/reset.h"

#include "formula/store.h"
#include "walks/cc/cc.h"

void reset_solver() {
  release_search_state();
  release_store();
  step = 0;
}
