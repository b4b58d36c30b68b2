// One step of the search: invert one variable and bring counts, sat_var,
// scores, both unsatisfied stacks, the configuration marks and the candidate
// stack up to date, in time that depends only on the variable's clauses and
// its neighbours.  When the try ranks its stacks, every changed score and
// position is also marked for the rankings, and the candidate stack is
// cleaned by looking only at the entries whose score this flip lowered; the
// flip also asks for the lists of the selection's guess at the next variable.
#include <algorithm>

#include "ranking.h"
#include "solver.h"

// Variables whose score this flip changed, with repeats, and the positions
// of the candidates among them that the clean-up removes.  A variable with
// an enormous number of clause neighbours could change more scores than the
// list holds; the flip then treats every entry as changed.
static int touched[MAX_VARS];
static int touched_count;
static bool touched_overflow;
static int removal[MAX_VARS];

static inline void touch(int u) {
  if (touched_count < MAX_VARS)
    touched[touched_count++] = u;
  else
    touched_overflow = true;
}

static inline void remove_unsat_clause(int c) {
  int last = unsat_stack[--unsat_stack_fill_pointer];
  int at = index_in_unsat_stack[c];
  unsat_stack[at] = last;
  index_in_unsat_stack[last] = at;
}

static inline void push_unsat_clause(int c) {
  index_in_unsat_stack[c] = unsat_stack_fill_pointer;
  unsat_stack[unsat_stack_fill_pointer++] = c;
}

template <bool RANKED>
static inline void remove_unsat_var(int v) {
  int fill = --unsatvar_stack_fill_pointer;
  int last = unsatvar_stack[fill];
  int at = index_in_unsatvar_stack[v];
  unsatvar_stack[at] = last;
  index_in_unsatvar_stack[last] = at;
  if (RANKED) {
    mark_dirty(unsat_ranking, at);
    mark_dirty(unsat_ranking, fill);
  }
}

template <bool RANKED>
static inline void push_unsat_var(int v) {
  int at = unsatvar_stack_fill_pointer++;
  index_in_unsatvar_stack[v] = at;
  unsatvar_stack[at] = v;
  if (RANKED) mark_dirty(unsat_ranking, at);
}

// Removes the entry at position i of goodvar_stack by moving the last entry
// into it.
template <bool RANKED>
static inline void remove_good_at(int i) {
  already_in_goodvar_stack[goodvar_stack[i]] = 0;
  int fill = --goodvar_stack_fill_pointer;
  int last = goodvar_stack[fill];
  goodvar_stack[i] = last;
  if (RANKED) {
    index_in_goodvar_stack[last] = i;
    mark_dirty(good_ranking, i);
    mark_dirty(good_ranking, fill);
  }
}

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
static inline void push_good(int u) {
  already_in_goodvar_stack[u] = 1;
  int at = goodvar_stack_fill_pointer++;
  goodvar_stack[at] = u;
  if (RANKED) {
    index_in_goodvar_stack[u] = at;
    mark_dirty(good_ranking, at);
  }
}

constexpr int PREFETCH_AHEAD = 8;

// Where clause c's literals start: on a formula of equal clause lengths
// computed, without a read of clause_lit[c].
static inline const literal* literals_of(int c) {
  return clause_stride ? clause_block + (size_t)c * clause_stride : clause_lit[c];
}

// A clause's records may straddle two cache lines: ask for both ends.
static inline void prefetch_clause(int c) {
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
static inline void prefetch_clause_vars(int c) {
  for (const literal* l = literals_of(c); l->var_index != 0; l++)
    __builtin_prefetch(&var_slots[l->var_index]);
}

// The selection's guess at the next variable (ranking.h).  Its list entries
// were asked for at the pick; by the end of this flip's clause loop they are
// in, and its lists can be asked for.
template <bool WALK>
static inline void prefetch_guess_lists() {
  int g = next_guess;
  if (!g) return;
  const literal* occ = var_lit[g];
  __builtin_prefetch(occ);
  __builtin_prefetch(occ + 5);
  if (!WALK) {
    const int* n = var_neighbor[g];
    __builtin_prefetch(n);
    __builtin_prefetch(n + 16);
  }
}

// At the end of the flip the guess's occurrence list is in: ask for its
// first clauses, as its own flip would at its start.  The loop stops at the
// sentinel and stays apart from the flip's own, which runs to the count:
// sharing one helper cost p100k 15-18% of its flip rate (the flip's copy
// was no longer unrolled).
static inline void prefetch_guess_clauses() {
  int g = next_guess;
  if (!g) return;
  next_guess = 0;
  const literal* occ = var_lit[g];
  for (int k = 0; k < PREFETCH_AHEAD && occ[k].clause_index >= 0; k++)
    prefetch_clause(occ[k].clause_index);
}

// A neighbour of the flipped variable: its configuration changed, and with
// a positive score it becomes a candidate.
template <bool RANKED>
static inline void meet_neighbor(int u) {
  conf_change[u] = 1;
  if (score[u] > 0 && already_in_goodvar_stack[u] == 0) push_good<RANKED>(u);
}

// The neighbour pass over v's clauses: every variable of them but v, with
// repeats.  The first meeting of each comes in the order of its list, and a
// repeat changes nothing: the mark is set already, and the variable was
// pushed or its score, which the pass does not change, keeps it out.
template <bool RANKED>
static void walk_neighbors(int v, const literal* first) {
  for (const literal* occ = first; occ->clause_index >= 0; occ++) {
    for (const literal* l = literals_of(occ->clause_index); l->var_index != 0; l++)
      if ((int)l->var_index != v) meet_neighbor<RANKED>(l->var_index);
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
  if (RANKED) {
    touched_count = 0;
    touched_overflow = false;
    touch(v);
  }

  // On a large instance v's clauses lie anywhere in memory: ask for those
  // a few occurrences ahead early, their counts and list pointers first and
  // their literals once the pointer has arrived.
  const literal* first = var_lit[v];
  const literal* last = first + var_lit_count[v];
  const int* neighbors = WALK ? nullptr : var_neighbor[v];
  if (RANKED) {
    // The neighbours are the variables of v's clauses: every score and
    // mark this flip changes lies in their records.
    if (!WALK)
      for (const int* n = neighbors; *n; n++) __builtin_prefetch(&var_slots[*n]);
    for (const literal* o = first; o < last && o < first + PREFETCH_AHEAD; o++)
      prefetch_clause(o->clause_index);
    // Without a list, the loop below asks for the records of a clause's
    // variables a few occurrences ahead; those of the first few clauses
    // are asked for here, as soon as their literals arrive.
    if (WALK)
      for (const literal* o = first; o < last && o < first + PREFETCH_AHEAD / 2; o++)
        prefetch_clause_vars(o->clause_index);
  }
  for (const literal* occ = first; occ->clause_index >= 0; occ++) {
    int c = occ->clause_index;
    if (RANKED) {
      if (occ + PREFETCH_AHEAD < last) prefetch_clause(occ[PREFETCH_AHEAD].clause_index);
      if (!clause_stride && occ + PREFETCH_AHEAD / 2 < last)
        __builtin_prefetch(clause_lit[occ[PREFETCH_AHEAD / 2].clause_index]);
      if (WALK && occ + PREFETCH_AHEAD / 2 < last)
        prefetch_clause_vars(occ[PREFETCH_AHEAD / 2].clause_index);
    }
    const literal* lits = RANKED || WALK ? literals_of(c) : clause_lit[c];
    int w = clause_weight[c];
    if (occ->polarity == value) {
      int count = ++sat_count[c];
      if (count == 1) {
        sat_var[c] = v;
        remove_unsat_clause(c);
        for (const literal* l = lits; l->var_index != 0; l++) {
          int u = l->var_index;
          score[u] -= w;
          if (RANKED) touch(u);
          if (--unsat_app_count[u] == 0) remove_unsat_var<RANKED>(u);
        }
      } else if (count == 2) {
        score[sat_var[c]] += w;
        if (RANKED) touch(sat_var[c]);
      }
    } else {
      int count = --sat_count[c];
      if (count == 1) {
        for (const literal* l = lits; l->var_index != 0; l++) {
          if (cur_soln[l->var_index] == l->polarity) {
            sat_var[c] = l->var_index;
            score[l->var_index] -= w;
            if (RANKED) touch(l->var_index);
            break;
          }
        }
      } else if (count == 0) {
        push_unsat_clause(c);
        for (const literal* l = lits; l->var_index != 0; l++) {
          int u = l->var_index;
          score[u] += w;
          if (RANKED) touch(u);
          if (++unsat_app_count[u] == 1) push_unsat_var<RANKED>(u);
        }
      }
    }
  }

  conf_change[v] = 0;
  score[v] = -old_score;
  if (RANKED) prefetch_guess_lists<WALK>();

  if (RANKED && touched_overflow) {
    good_stack_unchecked = true;
    ranking_all_changed(good_ranking);
    ranking_all_changed(unsat_ranking);
  }
  if (RANKED && !good_stack_unchecked) {
    clean_touched_candidates();
  } else {
    clean_all_candidates<RANKED>();
    good_stack_unchecked = false;
  }

  if (WALK) {
    walk_neighbors<RANKED>(v, first);
  } else {
    for (const int* n = neighbors; *n; n++) meet_neighbor<RANKED>(*n);
  }

  if (RANKED) {
    // Changed scores move the entries that stay in the candidate stack.
    // The unsatisfied-variable ranking is read far less often: it takes
    // the changed variables as they are and finds their positions when read.
    for (int k = 0; k < touched_count; k++) {
      int u = touched[k];
      if (already_in_goodvar_stack[u]) mark_dirty(good_ranking, index_in_goodvar_stack[u]);
    }
    note_unsat_scores(touched, touched_count);
    last_flipped = v;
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

// A push onto goodvar_stack from outside the flip (the weight update).
void push_candidate(int u) {
  if (ranking_on)
    push_good<true>(u);
  else
    push_good<false>(u);
}
