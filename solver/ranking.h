// Rankings of the two stacks that the selection takes a maximum over.  On a
// large instance both stacks hold a good share of all variables after a
// random start, and a scan per step makes the first descent quadratic.  A
// tournament tree over the stack positions keeps the best entry at its root
// under the selection's order: higher score, then smaller time stamp, then
// lower position.  Whoever changes an entry's score, time stamp or position
// marks the position dirty; the tree is brought up to date only when the
// selection reads it.
#pragma once

#include "state.h"

constexpr int RANK_LEAVES_MAX = 1 << 22;  // more than MAX_VARS positions
constexpr int RANK_NODES_MAX = (4 * RANK_LEAVES_MAX - 1) / 3;
static_assert(RANK_LEAVES_MAX >= MAX_VARS, "a leaf for every stack position");

// A node of a ranking: the winning position of its subtree with that
// entry's key (score, then time stamp, folded into one number) cached, so
// that replaying a path reads nothing but the tree.  An empty subtree has
// the lowest key and no position.
struct RankNode {
  long long key;
  int position;
  int unused;
};

// The trees have four children to a node, node[4i+1] to node[4i+4], so that
// a path is half as long and the children of a node share a cache line.
struct Ranking {
  RankNode* node;         // node[0] is the root, leaf p is node[first_leaf + p]
  int* dirty;             // positions changed since the last refresh
  unsigned char* marked;  // per position: already in dirty
  const int* stack;
  const int* fill;
  int leaves;      // a power of four above every position in use
  int first_leaf;  // (leaves - 1) / 3
  int extent;      // leaves at or above it hold no position
  int dirty_count;
  bool stale;      // every entry may have changed: rebuild
};

extern Ranking good_ranking;   // over goodvar_stack
extern Ranking unsat_ranking;  // over unsatvar_stack


// Whether this try maintains the rankings, and the stack size from which
// the selection reads them instead of scanning.
extern bool ranking_on;
extern int ranking_scan_limit;

// -1: rank on instances of at least min_vars variables, and there only
// while the stacks are large (above the on bounds, until both are below
// the off bounds); 0: never rank; 1: always rank.
extern int ranking_mode;
struct RankingSwitch {
  int min_vars;
  int good_on_above, unsat_on_above;
  int good_off_below, unsat_off_below;
};
extern RankingSwitch ranking_switch;

// The variable flipped last: its time stamp changed after its flip.
extern int last_flipped;

// The selection's guess at the variable it will pick after this one: the
// runner-up of this pick, or 0.  The ranked flip asks for the guess's lists
// and first clauses while it works, so that the next flip, when the guess is
// right, starts with them in cache.  A hint only: nothing else reads it, and
// a wrong guess costs a few reads.  The flip clears it.
extern int next_guess;

// Set when entries of goodvar_stack may have lost their positive score
// outside a flip (smoothing rebuilds every score): the next flip then
// examines every entry instead of only those whose score it lowered.
extern bool good_stack_unchecked;

// A stale ranking is rebuilt when read, and nothing it held is written
// meanwhile, so it needs no marks.  Once the marks reach an eighth of the
// stack, replaying their paths would cost more than that rebuild.
inline void mark_dirty(Ranking& r, int p) {
  if (r.stale) return;
  if (!r.marked[p]) {
    r.marked[p] = 1;
    r.dirty[r.dirty_count++] = p;
    if (r.dirty_count > 64 + (*r.fill >> 3)) r.stale = true;
    // The refresh reads the leaf, its parent and the entry: on a large
    // stack they are far apart, so ask for them now.
    int leaf = r.first_leaf + p;
    __builtin_prefetch(&r.node[leaf], 1);
    __builtin_prefetch(&r.node[(leaf - 1) >> 2], 1);
    __builtin_prefetch(&r.stack[p]);
  }
  if (p >= r.extent) r.extent = p + 1;
}

// Variables whose score changed while they may be in unsatvar_stack; their
// positions are looked up when that ranking is read.  Too many of them and
// the ranking is rebuilt instead.
extern int unsat_pending[RANK_LEAVES_MAX];
extern int unsat_pending_count;

inline void note_unsat_scores(const int* vars, int n) {
  if (unsat_ranking.stale) return;
  if (n > RANK_LEAVES_MAX - unsat_pending_count) {
    unsat_ranking.stale = true;
    return;
  }
  for (int k = 0; k < n; k++) unsat_pending[unsat_pending_count + k] = vars[k];
  unsat_pending_count += n;
}

void ranking_start_try();
void ranking_all_changed(Ranking& r);
