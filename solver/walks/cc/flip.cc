// One step of the search: invert one variable and bring counts, sat_var,
// scores, both unsatisfied stacks, the configuration marks and the candidate
// stack up to date, in time that depends only on the variable's clauses and
// its neighbours.  When the try ranks its stacks, every changed score is
// collected for the rankings, and the candidate stack is cleaned by looking
// only at the entries whose score this flip lowered.  On a large instance
// the ranked flip also asks ahead for the memory it and the next flip will
// read (the prefetch steps at the end of this file).
#include <algorithm>
#include <cstdlib>

#include "base/memory.h"
#include "formula/store.h"
#include "walks/cc/cc.h"
#include "walks/cc/ranking.h"
#include "walks/cc/state.h"
#include "walks/cc/tuning.h"

#define ALWAYS_INLINE __attribute__((always_inline)) inline

// Variables whose score this flip changed, with repeats, and the positions
// of the candidates among them that the clean-up removes.  Sized to the most
// that one flip can change: one per literal of the flipped variable's
// clauses, and the variable itself.
static int* touched;
static int touched_count;
static int* removal;
size_t touched_capacity;

void flip_lists_reserve() {
  size_t most = 0;
  for (int v = 1; v <= num_vars; v++) {
    size_t sum = 1;
    if (clause_stride)  // every clause has clause_stride - 1 literals
      sum += (size_t)var_lit_count[v] * (clause_stride - 1);
    else
      for (int k = 0; k < var_lit_count[v]; k++)
        sum += clause_lit_count[var_lit[v][k].clause_index];
    if (sum > most) most = sum;
  }
  if (most < 1) most = 1;
  if (most <= touched_capacity) return;
  flip_lists_release();
  touched = (int*)checked_alloc(most * sizeof(int), "the flip's lists");
  removal = (int*)checked_alloc(most * sizeof(int), "the flip's lists");
  touched_capacity = most;
}

void flip_lists_release() {
  free(touched);
  free(removal);
  touched = removal = nullptr;
  touched_capacity = 0;
}

static ALWAYS_INLINE void touch(int u) {
  assert((size_t)touched_count < touched_capacity);
  touched[touched_count++] = u;
}

// A score change; the ranked flip collects the variable.
template <bool RANKED>
static ALWAYS_INLINE void add_score(int u, int delta) {
  score[u] += delta;
  if (RANKED) touch(u);
}

// Where clause c's literals start: on a formula of equal clause lengths
// computed, without a read of clause_lit[c].
static ALWAYS_INLINE const literal* literals_of(int c) {
  return clause_stride ? clause_block + (size_t)c * clause_stride : clause_lit[c];
}

// ---------------------------------------------------------------------------
// The candidate stack after the scores changed.

// The top-down pass over every entry: each entry whose score is not positive
// is replaced by the last one, which comes from a position already examined.
template <bool RANKED>
static void clean_all_candidates() {
  for (int i = goodvar_stack_fill_pointer - 1; i >= 0; i--)
    if (score[goodvar_stack[i]] <= 0) remove_good_at<RANKED>(i);
}

// The same pass restricted to the entries that can have lost their positive
// score: the touched ones.  Removing the failing positions from the highest
// down gives exactly the stack of the full pass.
static void clean_touched_candidates() {
  int n = 0;
  for (int k = 0; k < touched_count; k++) {
    int u = touched[k];
    if (already_in_goodvar_stack[u] && score[u] <= 0)
      removal[n++] = index_in_goodvar_stack[u];
  }
  if (n > 1) {
    std::sort(removal, removal + n, [](int a, int b) { return a > b; });
    n = (int)(std::unique(removal, removal + n) - removal);
  }
  for (int k = 0; k < n; k++) remove_good_at<true>(removal[k]);
}

template <bool RANKED>
static ALWAYS_INLINE void clean_candidates() {
  if (RANKED && !good_stack_unchecked) {
    clean_touched_candidates();
  } else {
    clean_all_candidates<RANKED>();
    good_stack_unchecked = false;
  }
}

// A neighbour of the flipped variable: its configuration changed, and with
// a positive score it becomes a candidate.
template <bool RANKED>
static ALWAYS_INLINE void meet_neighbor(int u) {
  conf_change[u] = 1;
  if (score[u] > 0 && already_in_goodvar_stack[u] == 0) push_good<RANKED>(u);
}

// The neighbour pass over v's clauses, for a formula without lists: every
// variable of them but v, with repeats.  The first meeting of each comes in
// the order of its list, and a repeat changes nothing: the mark is set
// already, and the variable was pushed or its score, which the pass does
// not change, keeps it out.
template <bool RANKED>
static void walk_neighbors(int v, const literal* first) {
  for (const literal* occ = first; occ->clause_index >= 0; occ++)
    for (const literal* l = literals_of(occ->clause_index); l->var_index != 0; l++)
      if ((int)l->var_index != v) meet_neighbor<RANKED>(l->var_index);
}

template <bool RANKED, bool WALK>
static ALWAYS_INLINE void meet_neighbors(int v, const literal* first, const int* neighbors) {
  if (WALK)
    walk_neighbors<RANKED>(v, first);
  else
    for (const int* n = neighbors; *n; n++) meet_neighbor<RANKED>(*n);
}

// ---------------------------------------------------------------------------
// Prefetching.  On a large instance v's clauses lie anywhere in memory: the
// ranked flip asks for those a few occurrences ahead early, their counts and
// list pointers first and their literals once the pointer has arrived.  The
// distances are in tuning.h.

// A clause's records may straddle two cache lines: ask for both ends.
static ALWAYS_INLINE void prefetch_clause(int c) {
  __builtin_prefetch(&clause_slots[c]);
  if (clause_stride) {
    const literal* lits = literals_of(c);
    __builtin_prefetch(lits);
    __builtin_prefetch(lits + clause_stride - 1);
  } else {
    __builtin_prefetch(&clause_lit[c]);
  }
}

// The records of clause c's variables, which the walk and the count
// updates will read.
static ALWAYS_INLINE void prefetch_clause_vars(int c) {
  for (const literal* l = literals_of(c); l->var_index != 0; l++)
    __builtin_prefetch(&var_slots[l->var_index]);
}

// Before the clause loop: the neighbours' records, where every score and
// mark this flip changes lies, and the first clauses.  Without a list, the
// loop asks for the records of a clause's variables a few occurrences
// ahead; those of the first few clauses are asked for here, as soon as
// their literals arrive.
template <bool WALK>
static ALWAYS_INLINE void prefetch_flip_start(const literal* first, const literal* last,
                                              const int* neighbors) {
  if (!WALK)
    for (const int* n = neighbors; *n; n++) __builtin_prefetch(&var_slots[*n]);
  for (const literal* o = first; o < last && o < first + CLAUSE_AHEAD; o++)
    prefetch_clause(o->clause_index);
  if (WALK)
    for (const literal* o = first; o < last && o < first + LITERALS_AHEAD; o++)
      prefetch_clause_vars(o->clause_index);
}

// Within the clause loop, at occurrence occ: the records of the clause
// CLAUSE_AHEAD on, the literals (or variables) of the one LITERALS_AHEAD on.
template <bool WALK>
static ALWAYS_INLINE void prefetch_ahead(const literal* occ, const literal* last) {
  if (occ + CLAUSE_AHEAD < last) prefetch_clause(occ[CLAUSE_AHEAD].clause_index);
  if (!clause_stride && occ + LITERALS_AHEAD < last)
    __builtin_prefetch(clause_lit[occ[LITERALS_AHEAD].clause_index]);
  if (WALK && occ + LITERALS_AHEAD < last)
    prefetch_clause_vars(occ[LITERALS_AHEAD].clause_index);
}

// The selection's guess at the next variable (ranking.h).  Its list entries
// were asked for at the pick; by the end of this flip's clause loop they are
// in, and its lists can be asked for.
template <bool WALK>
static ALWAYS_INLINE void prefetch_guess_lists() {
  int g = next_guess;
  if (!g) return;
  const literal* occ = var_lit[g];
  __builtin_prefetch(occ);
  __builtin_prefetch(occ + GUESS_OCC_SECOND_LINE);
  if (!WALK) {
    const int* n = var_neighbor[g];
    __builtin_prefetch(n);
    __builtin_prefetch(n + GUESS_NEIGHBOR_SECOND_LINE);
  }
}

// At the end of the flip the guess's occurrence list is in: ask for its
// first clauses, as its own flip would at its start.  The loop stops at the
// sentinel and stays apart from the flip's own, which runs to the count:
// sharing one helper cost p100k 15-18% of its flip rate (the flip's copy
// was no longer unrolled).
static ALWAYS_INLINE void prefetch_guess_clauses() {
  int g = next_guess;
  if (!g) return;
  next_guess = 0;
  const literal* occ = var_lit[g];
  for (int k = 0; k < GUESS_CLAUSES && occ[k].clause_index >= 0; k++)
    prefetch_clause(occ[k].clause_index);
}

// ---------------------------------------------------------------------------
// The flip.

// Clause c, weight w, gained the true literal of v.
template <bool RANKED>
static ALWAYS_INLINE void literal_made_true(int c, int v, const literal* lits, int w) {
  int count = ++sat_count[c];
  if (count == 1) {
    // Satisfied now: no variable of it gains by flipping any more, v is its
    // only true one and would break it.
    sat_var[c] = v;
    remove_unsat_clause(c);
    for (const literal* l = lits; l->var_index != 0; l++) {
      int u = l->var_index;
      add_score<RANKED>(u, -w);
      if (--unsat_app_count[u] == 0) remove_unsat_var<RANKED>(u);
    }
  } else if (count == 2) {
    // Its former only true literal no longer breaks it.
    add_score<RANKED>(sat_var[c], w);
  }
}

// Clause c, weight w, lost a true literal.
template <bool RANKED>
static ALWAYS_INLINE void literal_made_false(int c, const literal* lits, int w) {
  int count = --sat_count[c];
  if (count == 1) {
    // The remaining true literal now breaks it.
    for (const literal* l = lits; l->var_index != 0; l++) {
      if (cur_soln[l->var_index] == l->polarity) {
        sat_var[c] = l->var_index;
        add_score<RANKED>(l->var_index, -w);
        break;
      }
    }
  } else if (count == 0) {
    // Unsatisfied: every variable of it would now make it true.
    push_unsat_clause(c);
    for (const literal* l = lits; l->var_index != 0; l++) {
      int u = l->var_index;
      add_score<RANKED>(u, w);
      if (++unsat_app_count[u] == 1) push_unsat_var<RANKED>(u);
    }
  }
}

// Each variant is a function of its own.  Inlined together into flip(),
// the plain loop of small instances shared one register allocation with the
// ranked loops and lost 5-10% of its speed.
template <bool RANKED, bool WALK>
__attribute__((noinline)) static void flip_variable(int v) {
  int value = 1 - cur_soln[v];
  cur_soln[v] = value;
  int old_score = score[v];
  // v's own score changes, and the driver gives it a new time stamp before
  // the next pick: the rankings replay its positions after that.
  if (RANKED) {
    touched_count = 0;
    touch(v);
  }
  const literal* first = var_lit[v];
  const literal* last = first + var_lit_count[v];
  const int* neighbors = WALK ? nullptr : var_neighbor[v];
  if (RANKED) prefetch_flip_start<WALK>(first, last, neighbors);

  for (const literal* occ = first; occ->clause_index >= 0; occ++) {
    if (RANKED) prefetch_ahead<WALK>(occ, last);
    int c = occ->clause_index;
    const literal* lits = RANKED || WALK ? literals_of(c) : clause_lit[c];
    int w = clause_weight[c];
    if (occ->polarity == value)
      literal_made_true<RANKED>(c, v, lits, w);
    else
      literal_made_false<RANKED>(c, lits, w);
  }
  // Flipping v back would undo exactly this flip.
  conf_change[v] = 0;
  score[v] = -old_score;
  if (RANKED) prefetch_guess_lists<WALK>();

  clean_candidates<RANKED>();
  meet_neighbors<RANKED, WALK>(v, first, neighbors);

  if (RANKED) {
    ranking_scores_changed(touched, touched_count);
    prefetch_guess_clauses();
  }
}

void flip(int v) {
  if (neighbor_walk) {
    if (ranking_on)
      flip_variable<true, true>(v);
    else
      flip_variable<false, true>(v);
  } else {
    if (ranking_on)
      flip_variable<true, false>(v);
    else
      flip_variable<false, false>(v);
  }
}
