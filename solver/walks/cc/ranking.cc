// The rankings of the candidate and unsatisfied-variable stacks: their
// storage, sized to the instance on the first try that may rank; the
// switching between ranking and scanning; and the refresh that replays the
// marked positions, or rebuilds a stale tree, when the selection reads it.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "base/memory.h"
#include "formula/store.h"
#include "walks/cc/ranking.h"
#include "walks/cc/state.h"
#include "walks/cc/tuning.h"

RankingTuning ranking_tuning = RANKING_DEFAULTS;
bool ranking_on;
bool ranking_allowed;
bool good_stack_unchecked = true;

int* unsat_pending;
int unsat_pending_count;
int unsat_pending_capacity;

Ranking good_ranking = {nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, 0, true};
Ranking unsat_ranking = {nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, 0, true};

// The blocks behind the two rankings and the leaves they were made for.
static void* node_block[2];
static int allocated_leaves;

constexpr long long NO_KEY = -0x7fffffffffffffffLL - 1;
constexpr int NO_POSITION = 0x7fffffff;

// No entry's key (rank_key, ranking.h) is NO_KEY.

static inline void set_leaf(const Ranking& r, int p) {
  RankNode& leaf = r.node[r.first_leaf + p];
  if (p < *r.fill) {
    leaf.key = rank_key(r.stack[p]);
    leaf.position = p;
  } else {
    leaf.key = NO_KEY;
    leaf.position = NO_POSITION;
  }
}

static inline const RankNode& better_node(const RankNode& a, const RankNode& b) {
  return (a.key > b.key || (a.key == b.key && a.position < b.position)) ? a : b;
}

// Node i from its four children: the highest key, then the lowest position.
static inline void play(RankNode* node, int i) {
  const RankNode* c = node + 4 * i + 1;
  node[i] = better_node(better_node(c[0], c[1]), better_node(c[2], c[3]));
}

// Replays the leaf of position p and the path above it.  A node that comes
// out as it was shields everything above it from this leaf.
static void fix_leaf(Ranking& r, int p) {
  RankNode* node = r.node;
  set_leaf(r, p);
  for (int i = r.first_leaf + p; i > 0;) {
    i = (i - 1) >> 2;
    RankNode before = node[i];
    play(node, i);
    if (node[i].key == before.key && node[i].position == before.position) break;
  }
}

// Rebuilds the leaves below the extent and every node above them.
static void rebuild(Ranking& r) {
  RankNode* node = r.node;
  int fill = *r.fill;
  int hi = r.extent > fill ? r.extent : fill;
  if (hi > r.leaves) hi = r.leaves;
  // The entries' records lie anywhere: ask for them a little ahead.
  int fill_ahead = fill - REBUILD_AHEAD;
  for (int p = 0; p < hi; p++) {
    if (p < fill_ahead) __builtin_prefetch(&var_slots[r.stack[p + REBUILD_AHEAD]]);
    set_leaf(r, p);
  }
  // Level by level up to the root: the nodes above leaves 0 .. hi - 1.
  int first = r.first_leaf, count = hi > 0 ? hi : 1;
  while (first > 0) {
    first = (first - 1) >> 2;
    count = (count + 3) >> 2;
    for (int i = first; i < first + count; i++) play(node, i);
  }
  r.extent = fill;
}

// Brings r up to date with the marks it was given.
static void refresh(Ranking& r) {
  if (r.stale) {
    rebuild(r);
    for (int k = 0; k < r.dirty_count; k++) r.marked[r.dirty[k]] = 0;
    r.dirty_count = 0;
    r.stale = false;
    return;
  }
  for (int k = 0; k < r.dirty_count; k++) {
    int p = r.dirty[k];
    r.marked[p] = 0;
    fix_leaf(r, p);
  }
  r.dirty_count = 0;
}

// The pending variables that are still unsatisfied mark their positions.
static void mark_pending_unsat() {
  if (!unsat_ranking.stale)
    for (int k = 0; k < unsat_pending_count; k++) {
      int u = unsat_pending[k];
      if (unsat_app_count[u] > 0)
        ranking_entry_changed(unsat_ranking, index_in_unsatvar_stack[u]);
    }
  unsat_pending_count = 0;
}

int ranking_best(Ranking& r) {
  if (&r == &unsat_ranking) mark_pending_unsat();
  refresh(r);
  return r.node[0].position;
}

// The runner-up of a ranking is the best of the nodes that lost to the
// winner's path on the way up: the three siblings at every level.
int ranking_runner_up(const Ranking& r) {
  const RankNode* node = r.node;
  const RankNode* best = nullptr;
  for (int i = r.first_leaf + node[0].position; i > 0; i = (i - 1) >> 2) {
    const RankNode* c = node + ((i - 1) & ~3) + 1;
    for (int k = 0; k < 4; k++)
      if (c + k != node + i && (!best || &better_node(c[k], *best) == c + k)) best = c + k;
  }
  return best && best->position < *r.fill ? r.stack[best->position] : 0;
}

// Three entries before the root put every group of four children on a
// 64-byte boundary.
static void allocate(Ranking& r, void*& block, int leaves) {
  size_t nodes = (4 * (size_t)leaves - 1) / 3;
  size_t node_bytes = (nodes + 3) * sizeof(RankNode);
  block = checked_alloc(node_bytes + 64, "a ranking");
  char* aligned = (char*)(((size_t)block + 63) & ~(size_t)63);
  r.node = (RankNode*)aligned + 3;
  r.dirty = (int*)checked_alloc((size_t)leaves * sizeof(int), "a ranking");
  r.marked = (unsigned char*)checked_alloc((size_t)leaves, "a ranking");
  memset(r.marked, 0, (size_t)leaves);
  use_huge_pages(r.node, nodes * sizeof(RankNode));
  use_huge_pages(r.marked, (size_t)leaves);
  r.dirty_count = 0;
}

static void free_rankings() {
  int k = 0;
  for (Ranking* r : {&good_ranking, &unsat_ranking}) {
    free(node_block[k]);
    node_block[k++] = nullptr;
    free(r->dirty);
    free(r->marked);
    *r = {nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, 0, true};
  }
  free(unsat_pending);
  unsat_pending = nullptr;
  unsat_pending_count = unsat_pending_capacity = 0;
  allocated_leaves = 0;
}

void ranking_release() {
  free_rankings();
  ranking_allowed = ranking_on = false;
}

// Makes room for rankings of `leaves` leaves, keeping what is large enough.
static void reserve(int leaves) {
  if (leaves <= allocated_leaves) return;
  free_rankings();
  int k = 0;
  for (Ranking* r : {&good_ranking, &unsat_ranking}) allocate(*r, node_block[k++], leaves);
  unsat_pending = (int*)checked_alloc((size_t)leaves * sizeof(int), "a ranking");
  unsat_pending_capacity = leaves;
  allocated_leaves = leaves;
}

// Called by init once the stacks are built (and the rankings told that
// everything changed): decides whether this try may rank, and makes the
// first rebuild of both rankings cover all their leaves.
void ranking_start_try() {
  const RankingTuning& t = ranking_tuning;
  ranking_allowed = t.mode < 0 ? num_vars >= t.bounds.min_vars : t.mode == 1;
  ranking_on = t.mode == 1 ||
               (ranking_allowed &&
                (goodvar_stack_fill_pointer > t.bounds.good_on_above ||
                 unsatvar_stack_fill_pointer > t.bounds.unsat_on_above));
  next_guess = 0;
  unsat_pending_count = 0;
  if (!ranking_allowed) return;
  int leaves = 1;
  while (leaves < num_vars + 1) leaves <<= 2;
  reserve(leaves);
  good_ranking.stack = goodvar_stack;
  good_ranking.fill = &goodvar_stack_fill_pointer;
  unsat_ranking.stack = unsatvar_stack;
  unsat_ranking.fill = &unsatvar_stack_fill_pointer;
  for (Ranking* r : {&good_ranking, &unsat_ranking}) {
    for (int k = 0; k < r->dirty_count; k++) r->marked[r->dirty[k]] = 0;
    r->dirty_count = 0;
    r->leaves = leaves;
    r->first_leaf = (leaves - 1) / 3;
    r->extent = leaves;
  }
}

// The scans keep no positions of the candidates: record them all.
static void restart_ranking() {
  for (int i = 0; i < goodvar_stack_fill_pointer; i++)
    index_in_goodvar_stack[goodvar_stack[i]] = i;
  ranking_all_changed();
}

// Ranks while the stacks are large and scans while they are small, with a
// gap between the two bounds so that the mode does not flap.  The trees are
// not written while scanning; the leaves that may hold an entry all lie
// below the extent they had, so switching back on is a rebuild up to there.
void ranking_adapt() {
  const RankingSwitch& b = ranking_tuning.bounds;
  int good = goodvar_stack_fill_pointer, unsat = unsatvar_stack_fill_pointer;
  if (ranking_on) {
    if (good < b.good_off_below && unsat < b.unsat_off_below) ranking_on = false;
  } else if (good > b.good_on_above || unsat > b.unsat_on_above) {
    ranking_on = true;
    restart_ranking();
  }
}

void stacks_changed_by_hand() { restart_ranking(); }
