// Variable selection: the best candidate of the greedy stack; failing that
// the best variable of an unsatisfied clause scoring above the average
// weight; failing that, raise the weights and take the best variable of a
// randomly drawn unsatisfied clause.  Best means the highest score, then the
// smallest time stamp, then the earliest position.  Large stacks are ranked
// by tournament trees instead of being scanned; both give the same answer.
#include <cstdlib>
#include <initializer_list>

#include "ranking.h"
#include "solver.h"

bool ranking_on;
int ranking_scan_limit = 48;
int ranking_mode = -1;
RankingSwitch ranking_switch = {2048, 192, 1536, 48, 384};
static bool ranking_allowed;
int last_flipped;
int next_guess;
bool good_stack_unchecked = true;

int unsat_pending[RANK_LEAVES_MAX];
int unsat_pending_count;

// Three entries before the root put every group of four children on a
// 64-byte boundary.
alignas(64) static RankNode good_node[RANK_NODES_MAX + 3];
static int good_dirty[RANK_LEAVES_MAX];
static unsigned char good_marked[RANK_LEAVES_MAX];
alignas(64) static RankNode unsat_node[RANK_NODES_MAX + 3];
static int unsat_dirty[RANK_LEAVES_MAX];
static unsigned char unsat_marked[RANK_LEAVES_MAX];

Ranking good_ranking = {good_node + 3, good_dirty, good_marked, goodvar_stack,
                        &goodvar_stack_fill_pointer, 1, 0, 0, 0, true};
Ranking unsat_ranking = {unsat_node + 3, unsat_dirty, unsat_marked, unsatvar_stack,
                         &unsatvar_stack_fill_pointer, 1, 0, 0, 0, true};

static inline bool better(int u, int best) {
  return score[u] > score[best] ||
         (score[u] == score[best] && time_stamp[u] < time_stamp[best]);
}

constexpr long long NO_KEY = -0x7fffffffffffffffLL - 1;
constexpr int NO_POSITION = 0x7fffffff;

// Higher scores first, then smaller time stamps: the time stamp, never
// negative, takes the low 32 bits inverted.  No entry's key is NO_KEY.
static inline long long key_of(int v) {
  return (long long)score[v] * 4294967296LL + (long long)(~(unsigned)time_stamp[v]);
}

static inline void set_leaf(const Ranking& r, int p) {
  RankNode& leaf = r.node[r.first_leaf + p];
  if (p < *r.fill) {
    leaf.key = key_of(r.stack[p]);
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
  constexpr int AHEAD = 64;
  int fill_ahead = fill - AHEAD;
  for (int p = 0; p < hi; p++) {
    if (p < fill_ahead) __builtin_prefetch(&var_slots[r.stack[p + AHEAD]]);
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

static void refresh(Ranking& r) {
  if (&r == &unsat_ranking) {
    if (!r.stale)
      for (int k = 0; k < unsat_pending_count; k++) {
        int u = unsat_pending[k];
        if (unsat_app_count[u] > 0) mark_dirty(r, index_in_unsatvar_stack[u]);
      }
    unsat_pending_count = 0;
  }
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

void ranking_all_changed(Ranking& r) { r.stale = true; }

// Called by init: decides whether this try may rank, and starts both
// rankings from a full rebuild over all their leaves.
void ranking_start_try() {
  ranking_allowed = ranking_mode < 0 ? num_vars >= ranking_switch.min_vars
                                     : ranking_mode == 1;
  ranking_on = ranking_mode == 1 ||
               (ranking_allowed &&
                (goodvar_stack_fill_pointer > ranking_switch.good_on_above ||
                 unsatvar_stack_fill_pointer > ranking_switch.unsat_on_above));
  last_flipped = 0;
  next_guess = 0;
  unsat_pending_count = 0;
  if (!ranking_allowed) return;
  int leaves = 1;
  while (leaves < num_vars + 1) leaves <<= 2;
  for (Ranking* r : {&good_ranking, &unsat_ranking}) {
    use_huge_pages(r->node, (4 * (size_t)leaves - 1) / 3 * sizeof(RankNode));
    use_huge_pages(r->marked, (size_t)leaves);
    for (int k = 0; k < r->dirty_count; k++) r->marked[r->dirty[k]] = 0;
    r->dirty_count = 0;
    r->leaves = leaves;
    r->first_leaf = (leaves - 1) / 3;
    r->extent = leaves;
    r->stale = true;
  }
}

// Ranks while the stacks are large and scans while they are small, with a
// gap between the two bounds so that the mode does not flap.  The trees are
// not written while scanning; the leaves that may hold an entry all lie
// below the extent they had, so switching back on is a rebuild up to there.
static inline void adapt_ranking() {
  int good = goodvar_stack_fill_pointer, unsat = unsatvar_stack_fill_pointer;
  if (ranking_on) {
    if (good < ranking_switch.good_off_below && unsat < ranking_switch.unsat_off_below)
      ranking_on = false;
  } else if (good > ranking_switch.good_on_above ||
             unsat > ranking_switch.unsat_on_above) {
    ranking_on = true;
    // The scans keep no positions of the candidates.
    for (int i = 0; i < good; i++) index_in_goodvar_stack[goodvar_stack[i]] = i;
    ranking_all_changed(good_ranking);
    ranking_all_changed(unsat_ranking);
    good_stack_unchecked = true;
    last_flipped = 0;
  }
}

void stacks_changed_by_hand() {
  for (int i = 0; i < goodvar_stack_fill_pointer; i++)
    index_in_goodvar_stack[goodvar_stack[i]] = i;
  ranking_all_changed(good_ranking);
  ranking_all_changed(unsat_ranking);
  good_stack_unchecked = true;
}

// The time stamp of the variable flipped last changed after its flip.
static inline void note_last_flip() {
  int v = last_flipped;
  if (v == 0) return;
  last_flipped = 0;
  if (already_in_goodvar_stack[v]) mark_dirty(good_ranking, index_in_goodvar_stack[v]);
  if (unsat_app_count[v] > 0) mark_dirty(unsat_ranking, index_in_unsatvar_stack[v]);
}

// Takes u as the guess at the next pick and asks for the entries that lead
// to its lists; the flip asks for the lists themselves once these are in.
static inline void guess_next(int u) {
  next_guess = u;
  if (u) {
    __builtin_prefetch(&var_lit[u]);
    __builtin_prefetch(&var_lit_count[u]);
    __builtin_prefetch(&var_neighbor[u]);
  }
}

// The greedy stage over a non-empty candidate stack by a scan.  With GUESS
// it also keeps the runner-up, for the guess at the next pick.
template <bool GUESS>
static inline int scan_candidates() {
  int best = goodvar_stack[0], second = 0;
  for (int i = 1; i < goodvar_stack_fill_pointer; i++) {
    int u = goodvar_stack[i];
    if (better(u, best)) {
      if (GUESS) second = best;
      best = u;
    } else if (GUESS && (!second || better(u, second))) {
      second = u;
    }
  }
  if (GUESS) guess_next(second);
  return best;
}

// The selection by scans: the greedy stage, then the aspiration stage.
// Returns 0 when neither has a variable to offer.
static inline int scan_pick() {
  if (goodvar_stack_fill_pointer > 0) return scan_candidates<false>();
  int i = 0;
  while (i < unsatvar_stack_fill_pointer && score[unsatvar_stack[i]] <= ave_weight) i++;
  if (i == unsatvar_stack_fill_pointer) return 0;
  int best = unsatvar_stack[i];
  for (i++; i < unsatvar_stack_fill_pointer; i++) {
    int u = unsatvar_stack[i];
    if (better(u, best)) best = u;
  }
  return best;
}

// No candidate and no qualifying variable: raise the weights and take the
// best variable of a randomly drawn unsatisfied clause.
static int weighted_random_pick() {
  update_clause_weights();
  int c = unsat_stack[rand() % unsat_stack_fill_pointer];
  const literal* lits = clause_lit[c];
  int best = lits[0].var_index;
  for (int j = 1, n = clause_lit_count[c]; j < n; j++) {
    int u = lits[j].var_index;
    if (better(u, best)) best = u;
  }
  return best;
}

// The scans, and failing them the weighted random pick.
static inline int scanned_pick() {
  int v = scan_pick();
  return v ? v : weighted_random_pick();
}

// The runner-up of a ranking is the best of the nodes that lost to the
// winner's path on the way up: the three siblings at every level.
static void guess_runner_up(const Ranking& r) {
  const RankNode* node = r.node;
  const RankNode* best = nullptr;
  for (int i = r.first_leaf + node[0].position; i > 0; i = (i - 1) >> 2) {
    const RankNode* c = node + ((i - 1) & ~3) + 1;
    for (int k = 0; k < 4; k++)
      if (c + k != node + i && (!best || &better_node(c[k], *best) == c + k)) best = c + k;
  }
  guess_next(best && best->position < *r.fill ? r.stack[best->position] : 0);
}

// The selection on an instance that may rank: large stacks are read from
// their rankings, small ones scanned.  A function of its own, so that the
// plain selection of small instances keeps its few registers.
__attribute__((noinline)) static int ranked_pick() {
  if (ranking_mode < 0) adapt_ranking();
  if (ranking_on) {
    note_last_flip();
    if (goodvar_stack_fill_pointer > ranking_scan_limit) {
      refresh(good_ranking);
      guess_runner_up(good_ranking);
      return goodvar_stack[good_ranking.node[0].position];
    }
    if (goodvar_stack_fill_pointer > 0) return scan_candidates<true>();
    // No candidate: the aspiration stage.
    if (unsatvar_stack_fill_pointer > ranking_scan_limit) {
      // The best entry qualifies, or none does.
      refresh(unsat_ranking);
      int best = unsatvar_stack[unsat_ranking.node[0].position];
      return score[best] > ave_weight ? best : weighted_random_pick();
    }
  }
  return scanned_pick();
}

int pick_var() {
  if (ranking_allowed) return ranked_pick();
  return scanned_pick();
}
