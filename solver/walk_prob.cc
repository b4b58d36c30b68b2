// The break-only probability walk: not built yet.
#include "walk_prob.h"

#include <cstdio>
#include <cstdlib>

void prob_setup(unsigned) {
  printf("c error: the prob walk is not built yet\n");
  exit(255);
}
void prob_init() {}
void prob_search(int, bool) {}
