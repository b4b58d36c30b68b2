// One step of the search: invert one variable and bring counts, sat_var,
// scores, both unsatisfied stacks, the configuration marks and the candidate
// stack up to date, in time that depends only on the variable's clauses and
// its neighbours.  When the try ranks its stacks, every changed score is
// collected for the rankings, and the candidate stack is cleaned by looking
// only at the entries whose score this flip lowered.  On a large instance
// the ranked flip also asks ahead for the memory it and the next flip will
// read (the prefetch steps at the end of this file).
#include <algorithm>
#include <cstddef>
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
    if (clause_stride)  // every clause has clause_stride literals
      sum += (size_t)occurrence_count(v) * clause_stride;
    else
      for (const occ_code *o = occurrences(v), *e = o + occurrence_count(v); o < e; o++)
        sum += clause_length(occ_clause(*o));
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

// Where clause c's literals start and end: on a formula of equal clause
// lengths computed, without a read of clause_offset.
static ALWAYS_INLINE const lit_code* literals_of(int c) {
  return clause_codes + (clause_stride ? (size_t)c * clause_stride : clause_offset[c]);
}
static ALWAYS_INLINE const lit_code* literals_end(int c, const lit_code* lits) {
  return clause_stride ? lits + clause_stride : clause_codes + clause_offset[c + 1];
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
static void walk_neighbors(int v, const occ_code* first, const occ_code* last) {
  for (const occ_code* occ = first; occ < last; occ++) {
    const int c = occ_clause(*occ);
    const lit_code* lits = literals_of(c);
    for (const lit_code *l = lits, *end = literals_end(c, lits); l < end; l++)
      if (lit_var(*l) != v) meet_neighbor<RANKED>(lit_var(*l));
  }
}

template <bool RANKED, bool WALK>
static ALWAYS_INLINE void meet_neighbors(int v, const occ_code* first, const occ_code* last,
                                         const int* neighbors, const int* neighbors_end) {
  if (WALK)
    walk_neighbors<RANKED>(v, first, last);
  else
    for (const int* n = neighbors; n < neighbors_end; n++) meet_neighbor<RANKED>(*n);
}

// ---------------------------------------------------------------------------
// Prefetching.  On a large instance v's clauses lie anywhere in memory: the
// ranked flip asks for those a few occurrences ahead early, their counts and
// offsets first and their literals once the offset has arrived.  The
// distances are in tuning.h.

// A clause's literals may straddle two cache lines, and so may its 12-byte
// record (2 in 16): ask for both ends of each.
static ALWAYS_INLINE void prefetch_clause(int c) {
  __builtin_prefetch(&clause_slots[c]);
  __builtin_prefetch((const char*)&clause_slots[c] + sizeof(clause_slot) - 1);
  if (clause_stride) {
    const lit_code* lits = literals_of(c);
    __builtin_prefetch(lits);
    __builtin_prefetch(lits + clause_stride - 1);
  } else {
    __builtin_prefetch(&clause_offset[c]);
  }
}

// The records of clause c's variables, which the walk and the count
// updates will read.
static ALWAYS_INLINE void prefetch_clause_vars(int c) {
  const lit_code* lits = literals_of(c);
  for (const lit_code *l = lits, *end = literals_end(c, lits); l < end; l++) {
    const char* r = (const char*)&var_slots[lit_var(*l)];
    __builtin_prefetch(r);
    __builtin_prefetch(r + offsetof(var_slot, already_in_goodvar_stack));
  }
}

// Before the clause loop: the neighbours' records, where every score and
// mark this flip changes lies, and the first clauses.  Without a list, the
// loop asks for the records of a clause's variables a few occurrences
// ahead; those of the first few clauses are asked for here, as soon as
// their literals arrive.
template <bool WALK>
static ALWAYS_INLINE void prefetch_flip_start(const occ_code* first, const occ_code* last,
                                              const int* neighbors, const int* neighbors_end) {
  if (!WALK)
    for (const int* n = neighbors; n < neighbors_end; n++) __builtin_prefetch(&var_slots[*n]);
  for (const occ_code* o = first; o < last && o < first + CLAUSE_AHEAD; o++)
    prefetch_clause(occ_clause(*o));
  if (WALK)
    for (const occ_code* o = first; o < last && o < first + LITERALS_AHEAD; o++)
      prefetch_clause_vars(occ_clause(*o));
}

// Within the clause loop, at occurrence occ: the records of the clause
// CLAUSE_AHEAD on, the literals (or variables) of the one LITERALS_AHEAD on.
template <bool WALK>
static ALWAYS_INLINE void prefetch_ahead(const occ_code* occ, const occ_code* last) {
  if (occ + CLAUSE_AHEAD < last) prefetch_clause(occ_clause(occ[CLAUSE_AHEAD]));
  if (!clause_stride && occ + LITERALS_AHEAD < last)
    __builtin_prefetch(clause_codes + clause_offset[occ_clause(occ[LITERALS_AHEAD])]);
  if (WALK && occ + LITERALS_AHEAD < last)
    prefetch_clause_vars(occ_clause(occ[LITERALS_AHEAD]));
}

// The selection's guess at the next variable (ranking.h).  Its list entries
// were asked for at the pick; by the end of this flip's clause loop they are
// in, and its lists can be asked for.
template <bool WALK>
static ALWAYS_INLINE void prefetch_guess_lists() {
  int g = next_guess;
  if (!g) return;
  const occ_code* occ = occurrences(g);
  __builtin_prefetch(occ);
  __builtin_prefetch(occ + GUESS_OCC_SECOND_LINE);
  if (!WALK) {
    const int* n = neighbor_block + neighbor_offset[g];
    __builtin_prefetch(n);
    __builtin_prefetch(n + GUESS_NEIGHBOR_SECOND_LINE);
  }
}

// At the end of the flip the guess's occurrence list is in: ask for its
// first clauses, as its own flip would at its start.  The loop stays apart
// from the flip's own: sharing one helper cost p100k 15-18% of its flip
// rate (the flip's copy was no longer unrolled).
static ALWAYS_INLINE void prefetch_guess_clauses() {
  int g = next_guess;
  if (!g) return;
  next_guess = 0;
  const occ_code* occ = occurrences(g);
  const int n = occurrence_count(g) < GUESS_CLAUSES ? occurrence_count(g) : GUESS_CLAUSES;
  for (int k = 0; k < n; k++) prefetch_clause(occ_clause(occ[k]));
}

// ---------------------------------------------------------------------------
// The flip.

// sat_var[c] of a clause that holds no variable twice (repeats 0) is the
// XOR of the variables of its true literals, which is its only true one
// when it has one: the flip keeps it by v, without a look at the clause's
// other values.  In a clause that repeats a variable, the flip of that
// variable passes through counts that its other copies have not caught up
// with yet; there sat_var is set when the count becomes 1, by v or by the
// first true literal of the clause, as the values stand.

// Clause c, weight w, gained the true literal of v.
template <bool RANKED>
static ALWAYS_INLINE void literal_made_true(int c, int v, const lit_code* lits,
                                            const lit_code* end, int w, int repeats) {
  int count = ++sat_count[c];
  if (count == 1) {
    // Satisfied now: no variable of it gains by flipping any more, v is its
    // only true one and would break it.
    remove_unsat_clause(c);
    sat_var[c] = v;
    for (const lit_code* l = lits; l < end; l++) {
      int u = lit_var(*l);
      add_score<RANKED>(u, -w);
      if (--unsat_app_count[u] == 0) remove_unsat_var<RANKED>(u);
    }
  } else {
    // Its former only true literal no longer breaks it.
    if (count == 2) add_score<RANKED>(sat_var[c], w);
    if (!repeats) sat_var[c] ^= v;
  }
}

// Clause c, weight w, lost the true literal of v.
template <bool RANKED>
static ALWAYS_INLINE void literal_made_false(int c, int v, const lit_code* lits,
                                             const lit_code* end, int w, int repeats) {
  int count = --sat_count[c];
  if (count == 1) {
    // The remaining true literal now breaks it.
    if (!repeats) {
      sat_var[c] ^= v;
      add_score<RANKED>(sat_var[c], -w);
    } else {
      for (const lit_code* l = lits; l < end; l++) {
        if (cur_soln[lit_var(*l)] == lit_sign(*l)) {
          sat_var[c] = lit_var(*l);
          add_score<RANKED>(lit_var(*l), -w);
          break;
        }
      }
    }
  } else if (count > 1) {
    if (!repeats) sat_var[c] ^= v;
  } else if (count == 0) {
    // Unsatisfied: every variable of it would now make it true.
    push_unsat_clause(c);
    for (const lit_code* l = lits; l < end; l++) {
      int u = lit_var(*l);
      add_score<RANKED>(u, w);
      if (++unsat_app_count[u] == 1) push_unsat_var<RANKED>(u);
    }
  }
}

// Each variant is a function of its own.  Inlined together into flip(),
// the plain loop of small instances shared one register allocation with the
// ranked loops and lost 5-10% of its speed.  STRIDED: every clause has
// clause_stride literals, and the loop computes where they are.
template <bool RANKED, bool WALK, bool STRIDED>
__attribute__((noinline)) static int flip_variable(int v) {
  int value = 1 - cur_soln[v];
  cur_soln[v] = value;
  int old_score = score[v];
  // v's own score changes, and the driver gives it a new time stamp before
  // the next pick: the rankings replay its positions after that.
  if (RANKED) {
    touched_count = 0;
    touch(v);
  }
  const occ_code* first = occurrences(v);
  const occ_code* last = occ_codes + occ_offset[v + 1];
  const int* neighbors = WALK ? nullptr : neighbor_block + neighbor_offset[v];
  const int* neighbors_end = WALK ? nullptr : neighbor_block + neighbor_offset[v + 1];
  if (RANKED) prefetch_flip_start<WALK>(first, last, neighbors, neighbors_end);

  const size_t stride = (size_t)clause_stride;
  for (const occ_code* occ = first; occ < last; occ++) {
    if (RANKED) prefetch_ahead<WALK>(occ, last);
    int c = occ_clause(*occ);
    const lit_code* lits = clause_codes + (STRIDED ? (size_t)c * stride : clause_offset[c]);
    const lit_code* end = STRIDED ? lits + stride : clause_codes + clause_offset[c + 1];
    int w = clause_weight[c];
    if (occ_sign(*occ) == value)
      literal_made_true<RANKED>(c, v, lits, end, w, occ_repeats(*occ));
    else
      literal_made_false<RANKED>(c, v, lits, end, w, occ_repeats(*occ));
  }
  // Flipping v back would undo exactly this flip.
  conf_change[v] = 0;
  score[v] = -old_score;
  if (RANKED) prefetch_guess_lists<WALK>();

  clean_candidates<RANKED>();
  meet_neighbors<RANKED, WALK>(v, first, last, neighbors, neighbors_end);

  if (RANKED) {
    ranking_scores_changed(touched, touched_count);
    prefetch_guess_clauses();
  }
  return (int)(last - first);
}

template <bool STRIDED>
static int flip_by_kind(int v) {
  if (neighbor_walk)
    return ranking_on ? flip_variable<true, true, STRIDED>(v)
                      : flip_variable<false, true, STRIDED>(v);
  return ranking_on ? flip_variable<true, false, STRIDED>(v)
                    : flip_variable<false, false, STRIDED>(v);
}

int flip(int v) { return clause_stride ? flip_by_kind<true>(v) : flip_by_kind<false>(v); }
