// Entry points for tests only; the solver itself never calls them.
#pragma once

#include "walks/cc/ranking.h"

// After a test has set stacks, scores or time stamps by hand, brings the
// selection's own bookkeeping in line with them: every candidate position is
// recorded again and both rankings are rebuilt when next read.
void stacks_changed_by_hand();
