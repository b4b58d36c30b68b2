// Rankings of the two stacks that the selection takes a maximum over, and
// the stack operations that keep them informed.  On a large instance both
// stacks hold a good share of all variables after a random start, and a scan
// per step makes the first descent quadratic.  A tournament tree over the
// stack positions keeps the best entry at its root under the selection's
// order: higher score, then smaller time stamp, then lower position.  The
// trees are brought up to date only when the selection reads them; until
// then they are told what changed, through these calls:
//
//   ranking_entry_changed(r, p)   the entry at position p, or its key
//   ranking_scores_changed(vs, n) the scores of these variables
//   ranking_all_changed(r)        any entry of r (a rebuild)
//   ranking_all_changed()         anything, everywhere
//
// A time stamp changes only for the variable just flipped, which its flip
// lists among the changed scores: the rankings read its key when they next
// replay it, after the driver has stamped it.  The stacks are written only
// through the helpers below, which make these calls when the try ranks
// (RANKED), so that no write can forget them.
#pragma once

#include <cassert>

#include "walks/cc/state.h"
#include "walks/cc/tuning.h"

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

// Whether this try maintains the rankings.
extern bool ranking_on;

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

// Variables whose score changed while they may be in unsatvar_stack; their
// positions are looked up when that ranking is read.  Too many of them and
// the ranking is rebuilt instead.
extern int* unsat_pending;
extern int unsat_pending_count;
extern int unsat_pending_capacity;

// ---------------------------------------------------------------------------
// The selection's order, in its one home: the higher score first, then the
// smaller time stamp; among equals the scans keep the earlier position, and
// so do the trees.  The scans compare directly (a key per candidate costs
// the plain selection 2-3% more instructions); the trees cache one number
// per entry, in which the time stamp, never negative, takes the low 32 bits
// inverted.  ranks_before(u, v) is rank_key(u) > rank_key(v).
inline bool ranks_before(int u, int v) {
  return score[u] > score[v] || (score[u] == score[v] && time_stamp[u] < time_stamp[v]);
}
inline long long rank_key(int v) {
  return (long long)score[v] * 4294967296LL + (long long)(~(unsigned)time_stamp[v]);
}

// ---------------------------------------------------------------------------
// The protocol.

// A stale ranking is rebuilt when read, and nothing it held is written
// meanwhile, so it needs no marks.  Once the marks pass a fraction of the
// stack, replaying their paths would cost more than that rebuild.
inline void ranking_entry_changed(Ranking& r, int p) {
  if (r.stale) return;
  assert(p >= 0 && p < r.leaves);
  if (!r.marked[p]) {
    r.marked[p] = 1;
    r.dirty[r.dirty_count++] = p;
    if (r.dirty_count > RANK_REPLAY_MIN + (*r.fill >> RANK_REPLAY_SHIFT)) r.stale = true;
    // The refresh reads the leaf, its parent and the entry: on a large
    // stack they are far apart, so ask for them now.
    int leaf = r.first_leaf + p;
    __builtin_prefetch(&r.node[leaf], 1);
    __builtin_prefetch(&r.node[(leaf - 1) >> 2], 1);
    __builtin_prefetch(&r.stack[p]);
  }
  if (p >= r.extent) r.extent = p + 1;
}

// The candidates among vars move in the candidate ranking at once; the
// unsatisfied-variable ranking, read far less often, takes the variables as
// they are and finds their positions when read.
inline void ranking_scores_changed(const int* vars, int n) {
  for (int k = 0; k < n; k++) {
    int u = vars[k];
    if (already_in_goodvar_stack[u])
      ranking_entry_changed(good_ranking, index_in_goodvar_stack[u]);
  }
  if (unsat_ranking.stale) return;
  if (n > unsat_pending_capacity - unsat_pending_count) {
    unsat_ranking.stale = true;
    return;
  }
  for (int k = 0; k < n; k++) unsat_pending[unsat_pending_count + k] = vars[k];
  unsat_pending_count += n;
}

// Every score, time stamp or position may have changed: both rankings are
// rebuilt when read, and the next flip examines every candidate.
inline void ranking_all_changed() {
  good_ranking.stale = true;
  unsat_ranking.stale = true;
  good_stack_unchecked = true;
}

// Every entry of r may have changed.
inline void ranking_all_changed(Ranking& r) { r.stale = true; }

// ---------------------------------------------------------------------------
// The stacks.  Positions of goodvar_stack entries are kept only while
// ranking; those of the other two stacks always.

inline void push_unsat_clause(int c) {
  index_in_unsat_stack[c] = unsat_stack_fill_pointer;
  unsat_stack[unsat_stack_fill_pointer++] = c;
}

inline void remove_unsat_clause(int c) {
  int last = unsat_stack[--unsat_stack_fill_pointer];
  int at = index_in_unsat_stack[c];
  unsat_stack[at] = last;
  index_in_unsat_stack[last] = at;
}

template <bool RANKED>
inline void push_unsat_var(int v) {
  int at = unsatvar_stack_fill_pointer++;
  index_in_unsatvar_stack[v] = at;
  unsatvar_stack[at] = v;
  if (RANKED) ranking_entry_changed(unsat_ranking, at);
}

// The last entry moves into v's place.
template <bool RANKED>
inline void remove_unsat_var(int v) {
  int fill = --unsatvar_stack_fill_pointer;
  int last = unsatvar_stack[fill];
  int at = index_in_unsatvar_stack[v];
  assert(at <= fill && unsatvar_stack[at] == v);
  unsatvar_stack[at] = last;
  index_in_unsatvar_stack[last] = at;
  if (RANKED) {
    ranking_entry_changed(unsat_ranking, at);
    ranking_entry_changed(unsat_ranking, fill);
  }
}

template <bool RANKED>
inline void push_good(int u) {
  assert(!already_in_goodvar_stack[u]);
  already_in_goodvar_stack[u] = 1;
  int at = goodvar_stack_fill_pointer++;
  goodvar_stack[at] = u;
  if (RANKED) {
    index_in_goodvar_stack[u] = at;
    ranking_entry_changed(good_ranking, at);
  }
}

// Removes the entry at position i by moving the last entry into it.
template <bool RANKED>
inline void remove_good_at(int i) {
  assert(i < goodvar_stack_fill_pointer);
  already_in_goodvar_stack[goodvar_stack[i]] = 0;
  int fill = --goodvar_stack_fill_pointer;
  int last = goodvar_stack[fill];
  goodvar_stack[i] = last;
  if (RANKED) {
    index_in_goodvar_stack[last] = i;
    ranking_entry_changed(good_ranking, i);
    ranking_entry_changed(good_ranking, fill);
  }
}

// ---------------------------------------------------------------------------
// The trees (ranking.cc).

// Decides whether this try may rank and lets the first rebuild of both
// rankings cover every leaf; the first try of an instance that may rank
// allocates them.  Init tells the rankings that everything changed.
void ranking_start_try();
extern bool ranking_allowed;

// The ranked selection: switches the rankings on and off with the stack
// sizes, and reads the best entry (and the runner-up of the candidates) of
// an up-to-date ranking.
void ranking_adapt();
int ranking_best(Ranking& r);       // a position; the stack is not empty
int ranking_runner_up(const Ranking& r);  // a variable, or 0

// Frees the rankings and the flip's lists, so that another instance can be
// read into the same process; the next try that may rank allocates afresh.
void ranking_release();

// The flip's lists of changed scores (flip.cc), sized to the instance:
// touched_capacity entries each.
extern size_t touched_capacity;
void flip_lists_reserve();
void flip_lists_release();
