// The break-only probability walk.  Each step draws an unsatisfied clause
// uniformly and, within it, a variable with probability proportional to
// f(break), where break counts the clauses that the flip would leave
// without a true literal.  f is a table indexed by the break value: for
// 3-SAT and for formulas of mixed clause lengths the polynomial
// (0.9 + b)^-2.06, for k-SAT with k >= 4 the exponential cb^-b with cb 3.7
// for k = 5, 5.4 for k >= 7 and 4.55 for k = 6 (linear in k between the two
// published points, held above them).  For k = 4 cb is 3.0: on uniform
// 4-SAT near the threshold the exponential form solved several times faster
// than the polynomial, and 3.0 faster than 2.5, 2.85 and 3.7.
//
// The walk keeps its own compact state, sized to the live formula at setup:
// the clauses as flat arrays of literal codes with repeated literals merged
// and tautologies left out (they can never be unsatisfied), one occurrence
// list per literal, per clause one word with the number of true literals
// in its low bits and the XOR of the variables of its true literals above
// them (which is the critical variable when that number is 1), per variable
// its break value and its value, and the unsatisfied clauses as a list with
// positions.  A flip walks only the clauses of the literal that becomes true
// and of the one that becomes false.  Its draws come from a generator of its
// own (xoshiro256**, seeded through splitmix64 from the seed), never from
// the C library's.
#include "walks/prob/walk_prob.h"

#include <pthread.h>

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "base/memory.h"
#include "formula/shape.h"
#include "formula/store.h"
#include "walks/prob/tuning.h"
#include "walks/walk.h"


namespace {

inline uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Break values from BREAK_CAP on share the weight of BREAK_CAP.  Weights are
// f(b) / f(0) in units of 2^-40, at least 1, so that a clause always has a
// positive total and the weighted draw is done in integers.
constexpr int BREAK_CAP = 255;
constexpr double WEIGHT_UNIT = 1099511627776.0;  // 2^40
constexpr double EPS = 0.9;

// A literal code is 2 * variable + polarity; it is true when the variable's
// value equals the polarity, so the literal that a value makes true is
// 2 * v + value.
//
// The clause words (tuning.h): the count of true literals in the low bits,
// the XOR of the true variables above them.
template <typename Word>
struct words {
  static constexpr int shift = sizeof(Word) == 4 ? 4 : 32;
  static constexpr Word count_mask = ((Word)1 << shift) - 1;
};
static_assert(NARROW_LONGEST <= words<uint32_t>::count_mask,
              "a narrow word counts up to 15 true literals");
// Every variable number fits the 28 bits above a narrow word's count.
static_assert(MAX_VARS <= (1 << (32 - words<uint32_t>::shift)),
              "variables beyond the narrow words");

template <typename T>
T* alloc(size_t n, const char* what) {
  return (T*)checked_alloc((n ? n : 1) * sizeof(T), what);
}

// The walk's view of the formula: the clauses as its flip reads them and
// the clauses of every literal.  It follows from the store alone, so that
// the instances of the walk in one process (one per settings in the
// parallel mode's list) share one, made by the first build after the store
// last changed; the others take it as it is.
struct prob_formula {
  int refs;
  unsigned generation;  // of the store it was made from
  uint32_t clauses;     // live clauses that can be unsatisfied
  // clause_begin is null when every clause has uniform_length literals.
  const uint32_t* clause_begin;
  const uint32_t* clause_literals;  // the store's own when they serve as they stand
  uint32_t* own_begin;              // what was allocated of the clauses
  uint32_t* own_literals;
  int* store_clause;  // the store number of each clause; null: the same
  uint32_t* occ_begin;  // 2 * (vars + 1) + 1 offsets into occ
  uint32_t* occ;
  size_t literals;
  size_t longest;
  int uniform_length;   // the length of every clause, 0 for mixed, -1 for no clause
  bool has_empty_clause;

  size_t begin_of(uint32_t c) const {
    return clause_begin ? clause_begin[c] : (size_t)c * (size_t)uniform_length;
  }
};

prob_formula* last_formula;  // the one the next build may share, or null

// Whether the store's clauses serve the walk as they stand: every clause
// live and none without literals or with a variable twice (a repeat,
// which the walk's counts would take twice, or a tautology, which can
// never be unsatisfied).  Then the walk reads them in place.
bool store_clauses_serve() {
  if (simplify == 1 || num_clauses == 0) return false;  // units delete clauses
  uint32_t* seen = alloc<uint32_t>((size_t)num_vars + 1, "prob walk scratch");
  memset(seen, 0, ((size_t)num_vars + 1) * sizeof *seen);
  bool serve = true;
  for (int c = 0; c < num_clauses && serve; c++) {
    const lit_code* lits = clause_lits(c);
    const int n = clause_length(c);
    serve = n > 0 && clause_delete[c] == 0;
    for (int j = 0; j < n && serve; j++) {
      serve = seen[lit_var(lits[j])] != (uint32_t)c + 1;
      seen[lit_var(lits[j])] = (uint32_t)c + 1;
    }
  }
  free(seen);
  return serve;
}

// The store's live clauses copied, with repeated literals merged and
// tautologies left out.
void copy_clauses(prob_formula& f) {
  size_t upper = 0;
  uint32_t live = 0;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    upper += (size_t)clause_length(c);
    live++;
  }
  const size_t literal_codes = 2 * ((size_t)num_vars + 1);
  f.own_begin = alloc<uint32_t>((size_t)live + 1, "prob walk clauses");
  f.own_literals = alloc<uint32_t>(upper, "prob walk literals");
  f.store_clause = alloc<int>(live, "prob walk clauses");

  // seen[lit] holds the store clause number + 1 of the last clause that
  // had lit.
  uint32_t* seen = alloc<uint32_t>(literal_codes, "prob walk scratch");
  memset(seen, 0, literal_codes * sizeof *seen);
  size_t filled = 0;
  f.clauses = 0;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    const uint32_t stamp = (uint32_t)c + 1;
    const size_t start = filled;
    bool tautology = false;
    const lit_code* lits = clause_lits(c);
    for (int j = 0, n = clause_length(c); j < n; j++) {
      const uint32_t lit = lits[j];
      if (seen[lit ^ 1] == stamp) tautology = true;
      if (seen[lit] == stamp) continue;
      seen[lit] = stamp;
      f.own_literals[filled++] = lit;
    }
    if (tautology) {
      filled = start;
      continue;
    }
    size_t length = filled - start;
    if (length == 0) f.has_empty_clause = true;
    if (length > f.longest) f.longest = length;
    if (f.uniform_length == -1) f.uniform_length = (int)length;
    else if (f.uniform_length != (int)length) f.uniform_length = 0;
    f.store_clause[f.clauses] = c;
    f.own_begin[f.clauses++] = (uint32_t)start;
  }
  f.own_begin[f.clauses] = (uint32_t)filled;
  free(seen);
  f.clause_begin = f.own_begin;
  f.clause_literals = f.own_literals;
  f.literals = filled;
}

// The store's clauses in place.
void read_clauses(prob_formula& f) {
  f.clauses = (uint32_t)num_clauses;
  f.clause_literals = clause_codes;
  f.clause_begin = clause_stride ? nullptr : clause_offset;
  f.literals = clause_codes_used;
  // The reader finds the stride of clauses of one length (all served
  // clauses have literals), so that without one the lengths are mixed.
  f.uniform_length = clause_stride;
  for (int c = 0; c < num_clauses; c++)
    if ((size_t)clause_length(c) > f.longest) f.longest = (size_t)clause_length(c);
}

// Whether the flip loops have a loop of their own for clauses of length
// k, where they compute the clauses' places (by_length).
bool own_loop(int k) { return k == 3 || k == 4 || k == 5 || k == 7; }

prob_formula* make_formula() {
  prob_formula* f = (prob_formula*)checked_alloc(sizeof(prob_formula), "prob walk formula");
  *f = prob_formula{};
  f->refs = 1;
  f->generation = store_generation;
  f->uniform_length = -1;
  if (store_clauses_serve())
    read_clauses(*f);
  else
    copy_clauses(*f);
  // Clauses of one length that no loop of its own computes the places of
  // are read through offsets.
  if (!f->clause_begin && !(f->longest <= NARROW_LONGEST && own_loop(f->uniform_length))) {
    f->own_begin = alloc<uint32_t>((size_t)f->clauses + 1, "prob walk clauses");
    for (uint32_t c = 0; c <= f->clauses; c++)
      f->own_begin[c] = (uint32_t)((size_t)c * f->uniform_length);
    f->clause_begin = f->own_begin;
  }

  // One occurrence list per literal, clauses in increasing order.  The
  // count of literal l goes to occ_begin[l + 1], whose prefix sums give the
  // starts; while the lists fill, occ_begin[l] is the next free entry of
  // l's, and then the start of the next list: shifted back by one after.
  // The loops ask for the counts and entries of literals a little ahead,
  // which lie anywhere.
  const size_t literal_codes = 2 * ((size_t)num_vars + 1);
  uint32_t* at = alloc<uint32_t>(literal_codes + 1, "prob walk occurrences");
  memset(at, 0, (literal_codes + 1) * sizeof *at);
  const uint32_t* lits = f->clause_literals;
  const size_t n = f->literals;
  for (size_t j = 0; j < n; j++) {
    if (j + 16 < n) __builtin_prefetch(&at[lits[j + 16] + 1], 1);
    at[lits[j] + 1]++;
  }
  for (size_t l = 0; l < literal_codes; l++) at[l + 1] += at[l];
  uint32_t* occ = alloc<uint32_t>(n, "prob walk occurrences");
  for (uint32_t c = 0; c < f->clauses; c++) {
    for (size_t j = f->begin_of(c), e = f->begin_of(c + 1); j < e; j++) {
      if (j + 16 < n) {
        __builtin_prefetch(&at[lits[j + 16]]);
        __builtin_prefetch(occ + at[lits[j + 8]], 1);
      }
      occ[at[lits[j]]++] = c;
    }
  }
  for (size_t l = literal_codes; l >= 1; l--) at[l] = at[l - 1];
  at[0] = 0;
  f->occ_begin = at;
  f->occ = occ;
  return f;
}

void give_back(prob_formula* f) {
  if (!f || --f->refs > 0) return;
  free(f->own_begin);
  free(f->own_literals);
  free(f->store_clause);
  free(f->occ_begin);
  free(f->occ);
  free(f);
}

// The formula of the store as it stands: the last one made, when the store
// has not changed since, else a new one, which the next build may share
// (last_formula holds a reference of its own).
// Instances may be built in threads of their own (walk.h): the lock keeps
// last_formula and the counts of references whole.
pthread_mutex_t formula_lock = PTHREAD_MUTEX_INITIALIZER;

prob_formula* take_formula() {
  pthread_mutex_lock(&formula_lock);
  if (!last_formula || last_formula->generation != store_generation) {
    give_back(last_formula);
    last_formula = make_formula();
  }
  last_formula->refs++;
  prob_formula* f = last_formula;
  pthread_mutex_unlock(&formula_lock);
  return f;
}

void release_formula(prob_formula* f) {
  pthread_mutex_lock(&formula_lock);
  give_back(f);
  pthread_mutex_unlock(&formula_lock);
}

// The restarts of --walk=prob:SETTINGS.
enum class restart_setting { by_shape, on, off };

// What the step reads and changes: the compact formula, the clause words,
// the break values, the values, the unsatisfied list, the queue of the
// oldest pick and the generator, with the flip and the draw.  The search
// loops run on a copy of it in locals, which the compiler keeps in
// registers because no store of the flip can reach it, and write it back
// when they stop.
struct prob_hot {
  uint64_t rng[4];

  inline uint64_t next64() {
    const uint64_t result = rotl(rng[1] * 5, 7) * 9;
    const uint64_t t = rng[1] << 17;
    rng[2] ^= rng[0];
    rng[3] ^= rng[1];
    rng[1] ^= rng[2];
    rng[0] ^= rng[3];
    rng[2] ^= t;
    rng[3] = rotl(rng[3], 45);
    return result;
  }

  void seed_generator(unsigned seed) {
    uint64_t x = seed;
    for (uint64_t& word : rng) {
      x += 0x9e3779b97f4a7c15ull;
      uint64_t z = x;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
      word = z ^ (z >> 31);
    }
  }

  // A number in [0, n): the high half of a 64 x 64 bit product, exact in
  // integers and so the same on every machine.
  inline uint64_t below(uint64_t n) {
    return (uint64_t)(((unsigned __int128)next64() * n) >> 64);
  }

  const uint64_t* weight;    // f by break value, the state's table
  // The clauses: the store's own when they serve as they stand (see
  // build), else a copy of the walk's.  clause_begin is null when every
  // clause has uniform_k literals and the loops compute where they start.
  const uint32_t* clause_begin;     // clauses + 1 offsets into clause_literals
  const uint32_t* clause_literals;  // literal codes as the store's: 2 * variable + sign
  uint32_t* occ_begin;       // 2 * (vars + 1) + 1 offsets into occ
  uint32_t* occ;
  uint32_t* narrow;          // the clause words, one of the two widths
  uint64_t* wide;
  uint32_t* brk;             // brk_entries entries, see build
  uint8_t* value;
  uint32_t* unsat;
  uint32_t* unsat_pos;
  uint32_t unsat_count;
  uint64_t* pick_weight;     // scratch for the longest clause
  bool large;                // the clause records exceed a core's cache
  uint8_t* length_weight;    // per clause, in LENGTH_WEIGHT_UNIT units
  // The unsatisfied clauses in the order they became so, for the oldest
  // pick: a ring of clause numbers where an entry is current when its clause
  // is unsatisfied and was queued last at that position; others are skipped.
  uint32_t* queue;
  uint32_t* queued_at;
  uint32_t queue_mask, queue_head, queue_tail;

  template <typename Word>
  inline Word* clause_words() {
    if constexpr (sizeof(Word) == 4) return narrow;
    else return wide;
  }

  inline void unsat_push(uint32_t c) {
    unsat_pos[c] = unsat_count;
    unsat[unsat_count++] = c;
  }

  inline void unsat_remove(uint32_t c) {
    uint32_t last = unsat[--unsat_count];
    uint32_t at = unsat_pos[c];
    unsat[at] = last;
    unsat_pos[last] = at;
  }

  // The literals of clause c, which its draw reads.
  template <int K>
  inline uint32_t length_of(uint32_t c) const {
    return K > 0 ? (uint32_t)K : (uint32_t)(clause_begin[c + 1] - clause_begin[c]);
  }

  // The weighted draw of a variable of clause c.  With K > 0 every clause has
  // K literals and clause c starts at c * K; with K = 0 the offsets say where.
  // Always inlined: left to the compiler, the loops of 5-SAT called it once
  // their variants had grown, for 2% more instructions a step.
  template <int K>
  __attribute__((always_inline)) inline int choose(uint32_t c) {
    const uint32_t* lits;
    uint32_t n;
    if (K > 0) {
      lits = clause_literals + (size_t)c * K;
      n = K;
    } else {
      lits = clause_literals + clause_begin[c];
      n = (uint32_t)(clause_begin[c + 1] - clause_begin[c]);
    }
    uint64_t local[K > 0 ? K : 1];
    uint64_t* w = K > 0 ? local : pick_weight;
    uint64_t total = 0;
    for (uint32_t j = 0; j < n; j++) {
      // One of these variables is flipped next: ask for where its lists are.
      if (large) __builtin_prefetch(&occ_begin[lits[j] & ~1u]);
      uint32_t b = brk[lits[j] >> 1];
      w[j] = weight[b < BREAK_CAP ? b : BREAK_CAP];
      total += w[j];
    }
    uint64_t r = below(total);
    uint32_t j = 0;
    while (r >= w[j]) {
      r -= w[j];
      j++;
    }
    return (int)(lits[j] >> 1);
  }

  inline void queue_push(uint32_t c) {
    queue[queue_tail & queue_mask] = c;
    queued_at[c] = queue_tail++;
  }

  // The flip.  With Oldest it also queues the clauses it leaves unsatisfied,
  // with Weighted a critical clause counts its weight by length.  Returns
  // the occurrences of v it walked, the measure of its cost.
  template <typename Word, bool Oldest = false, bool Weighted = false>
  __attribute__((always_inline)) inline uint32_t flip(uint32_t v) {
    constexpr int shift = words<Word>::shift;
    constexpr Word count_mask = words<Word>::count_mask;
    Word* const state = clause_words<Word>();
    const Word moved = (Word)v << shift;
    const uint32_t now = value[v] ^ 1u;
    value[v] = (uint8_t)now;
    const uint32_t made_true = 2 * v + now;
    const uint32_t made_false = made_true ^ 1u;
    const uint32_t* t = occ + occ_begin[made_true];
    const uint32_t* t_end = occ + occ_begin[made_true + 1];
    const uint32_t* f = t_end;  // the lists of 2v and 2v + 1 are adjacent
    const uint32_t* f_end = occ + occ_begin[made_false + 1];
    if (made_false < made_true) {
      f = occ + occ_begin[made_false];
      f_end = t;
    }

    // On a large formula every clause record is a miss: ask for all of them
    // before the first is needed.  On a small one they are in the cache.
    if (large) {
      for (const uint32_t* k = t; k < t_end; k++) __builtin_prefetch(&state[*k], 1);
      for (const uint32_t* k = f; k < f_end; k++) __builtin_prefetch(&state[*k], 1);
    }

    // A clause with one true literal is common, and a branch on it would be
    // guessed wrong about half of the time: its break update is done always,
    // at the entry that the XOR of the clause's true variables names, by 0
    // where the count says it names no critical variable (brk has room for
    // any such XOR).  A clause that becomes satisfied or unsatisfied is rare
    // and keeps its branch.  Measured: 1.3 times the flips per second on
    // 3-SAT, 1.9 on 5-SAT, 1.2 on 7-SAT.
    //
    // Each clause number and word is read once into a local: the stores to
    // brk and to the unsatisfied list could otherwise be taken to change them.
    for (const uint32_t* k = t; k < t_end; k++) {
      const uint32_t c = *k;
      const Word s = state[c];
      const Word before = s & count_mask;
      if constexpr (Weighted) {
        const uint32_t w = length_weight[c];
        if (before == 0) {
          unsat_remove(c);
          brk[v] += w;
        }
        brk[s >> shift] -= w & (0u - (uint32_t)(before == 1));
      } else {
        if (before == 0) {
          unsat_remove(c);
          brk[v]++;
        }
        brk[s >> shift] -= before == 1;
      }
      state[c] = (s ^ moved) + 1;
    }
    for (const uint32_t* k = f; k < f_end; k++) {
      const uint32_t c = *k;
      const Word s = (state[c] - 1) ^ moved;
      state[c] = s;
      const Word after = s & count_mask;
      if constexpr (Weighted) {
        const uint32_t w = length_weight[c];
        if (after == 0) {
          unsat_push(c);
          if (Oldest) queue_push(c);
          brk[v] -= w;
        }
        brk[s >> shift] += w & (0u - (uint32_t)(after == 1));
      } else {
        if (after == 0) {
          unsat_push(c);
          if (Oldest) queue_push(c);
          brk[v]--;
        }
        brk[s >> shift] += after == 1;
      }
    }
    return (uint32_t)((t_end - t) + (f_end - f));
  }

  // The queue of the current unsatisfied clauses, all of one age.
  void fill_queue() {
    queue_head = queue_tail = 0;
    for (uint32_t i = 0; i < unsat_count; i++) queue_push(unsat[i]);
  }

  // The oldest unsatisfied clause: the first current entry of the queue.  Its
  // entry stays where it is; the flip that follows satisfies the clause, and
  // the next look skips it.  Needs an unsatisfied clause.
  template <typename Word>
  inline uint32_t oldest_unsat() {
    const Word* state = clause_words<Word>();
    for (;;) {
      if (queue_head == queue_tail) {
        // Every unsatisfied clause has a current entry: never reached.
        assert(false);
        fill_queue();
      }
      const uint32_t c = queue[queue_head & queue_mask];
      if ((state[c] & words<Word>::count_mask) == 0 && queued_at[c] == queue_head) return c;
      queue_head++;
    }
  }

};

// The walk's whole state: its compact formula, its counts and lists, its
// generator, its weights and its restarts.  One instance per settings: the
// parallel mode builds one for each entry of its list that names the walk.
struct prob_state : walk_state, prob_hot {

  // --- weights ----------------------------------------------------------------

  uint64_t weight_table[BREAK_CAP + 1];
  char description[64];
  bool poly;          // the polynomial form, else the exponential
  double default_cb;  // the constant by clause length
  double cb_now;      // the constant of the weights in the table
  int unit_now;       // the break units per clause of the table's weights

  // The table for f with constant cb, where a break value b stands for
  // b / unit clauses.
  void fill_weights(double cb, int unit) {
    for (int b = 0; b <= BREAK_CAP; b++) {
      double broken = unit == 1 ? (double)b : (double)b / unit;
      double relative = poly ? pow((EPS + broken) / EPS, -cb) : pow(cb, -broken);
      double w = floor(relative * WEIGHT_UNIT + 0.5);
      weight_table[b] = w < 1 ? 1 : (uint64_t)w;
    }
    weight = weight_table;
    cb_now = cb;
    unit_now = unit;
  }

  void make_weights(int uniform_length) {
    poly = uniform_length <= 3;
    if (poly) {
      default_cb = 2.06;
    } else if (uniform_length == 4) {
      default_cb = 3.0;
    } else if (uniform_length == 5) {
      default_cb = 3.7;
    } else if (uniform_length >= 7) {
      default_cb = 5.4;
    } else {
      default_cb = 3.7 + (5.4 - 3.7) / 2 * (uniform_length - 5);
    }
    fill_weights(default_cb, 1);
    if (poly)
      snprintf(description, sizeof description, "poly eps=%.1f cb=%.2f", EPS, default_cb);
    else
      snprintf(description, sizeof description, "exp cb=%.2f", default_cb);
  }

  // --- the formula and the state ----------------------------------------------

  int vars;
  prob_formula* formula;     // shared; its clauses, offsets and lists are copied below
  uint32_t clauses;          // live clauses that can be unsatisfied
  const int* store_clause;   // the store number of each clause; null: the same
  bool use_narrow;
  size_t brk_entries;
  bool has_empty_clause;
  int uniform_k;             // the length of every clause, or 0
  int fewest;                // the fewest unsatisfied clauses of the try

  // The restarts (tuning.h), on formulas that are not uniform random.
  restart_setting restart_wish = restart_setting::by_shape;  // --walk=prob:...
  bool restarting;           // this build restarts
  const char* restart_why;   // for the verbose line
  bool mixed_lengths;        // clauses of different lengths: weights by length matter
  // The settings of the current segment.
  bool pick_oldest;          // the oldest unsatisfied clause, else a uniform draw
  bool weights_by_length;    // clause weights by length in the break values
  // The Luby sequence by reluctant doubling: the term is luby_v.
  uint32_t luby_u, luby_v;
  int next_restart;          // the step at which the next segment begins
  int restarts_made;         // in the run
  long long restart_work;    // what a restart reads: the values and the literals
  // The segment's best assignment is segment_best_values with the first
  // best_mark flips of the trail applied; once the trail is broken (it ran
  // full long after the best), segment_best_values is the best itself.
  uint8_t* segment_best_values;
  int segment_best, segment_start;
  bool segment_from_cache, segment_open;
  uint32_t* trail;
  uint32_t trail_length, trail_capacity, best_mark;
  bool trail_broken;
  // The cache of the best assignments, fewest unsatisfied first; an entry
  // joins after those that are as good.
  uint8_t* cache_block;
  uint8_t* cache_slot[PROB_CACHE_MAX];
  int cache_unsat[PROB_CACHE_MAX];
  int cache_used, cache_capacity;
  uint32_t longest_occurrence;  // the most clauses one flip can make unsatisfied

  size_t begin_of(uint32_t c) const {
    return clause_begin ? clause_begin[c] : (size_t)c * (size_t)uniform_k;
  }
  int store_number(uint32_t c) const { return store_clause ? store_clause[c] : (int)c; }

  void release() {
    release_formula(formula);
    formula = nullptr;
    clause_begin = clause_literals = nullptr;
    store_clause = nullptr;
    occ_begin = occ = nullptr;
    free(narrow);
    free(wide);
    free(brk);
    free(value);
    free(unsat);
    free(unsat_pos);
    free(pick_weight);
    free(length_weight);
    free(segment_best_values);
    free(trail);
    free(cache_block);
    free(queue);
    free(queued_at);
    length_weight = segment_best_values = cache_block = nullptr;
    trail = queue = queued_at = nullptr;
  }


  // Counts, break values and the unsatisfied list from the values; with
  // Weighted, a critical clause adds its weight by length to the break value.
  template <bool Weighted>
  void rebuild_with() {
    memset(brk, 0, brk_entries * sizeof *brk);
    unsat_count = 0;
    for (uint32_t c = 0; c < clauses; c++) {
      uint32_t count = 0, x = 0;
      for (size_t j = begin_of(c), e = begin_of(c + 1); j < e; j++) {
        uint32_t lit = clause_literals[j];
        uint32_t v = lit >> 1;
        if (value[v] == (lit & 1)) {
          count++;
          x ^= v;
        }
      }
      if (use_narrow) narrow[c] = (x << words<uint32_t>::shift) | count;
      else wide[c] = ((uint64_t)x << words<uint64_t>::shift) | count;
      if (count == 0) unsat_push(c);
      else if (count == 1) brk[x] += Weighted ? length_weight[c] : 1;
    }
  }

  void rebuild() {
    if (weights_by_length) rebuild_with<true>();
    else rebuild_with<false>();
  }

  // --- soundness, for the asserts ------------------------------------------------

  // The compact formula as the build leaves it: every clause's literals of
  // free variables, none twice and no variable in both signs; every clause
  // at K times its number when all have length K; the occurrence lists in
  // clause order, each entry a clause that holds the literal.
  [[maybe_unused]] bool formula_sound() {
    if (begin_of(0) != 0) return false;
    const size_t codes = 2 * (size_t)(vars + 1);
    uint32_t* seen = (uint32_t*)calloc(codes, sizeof(uint32_t));
    if (!seen) return true;  // no room to check in
    bool sound = true;
    for (uint32_t c = 0; c < clauses && sound; c++) {
      size_t b = begin_of(c), e = begin_of(c + 1);
      sound = b <= e && (uniform_k == 0 || (b == (size_t)c * uniform_k && e - b == (size_t)uniform_k));
      sound = sound && (!use_narrow || e - b <= (size_t)NARROW_LONGEST);
      for (size_t j = b; j < e && sound; j++) {
        uint32_t lit = clause_literals[j], v = lit >> 1;
        sound = lit < codes && v >= 1 && fix[v] != 1 && seen[lit] != c + 1 && seen[lit ^ 1] != c + 1;
        seen[lit] = c + 1;
      }
    }
    for (size_t l = 0; l < codes && sound; l++)
      for (size_t k = occ_begin[l]; k < occ_begin[l + 1] && sound; k++) {
        uint32_t c = occ[k];
        sound = c < clauses && (k == occ_begin[l] || occ[k - 1] < c);
        bool holds = false;
        for (size_t j = begin_of(c), e = begin_of(c + 1); sound && j < e; j++)
          holds = holds || clause_literals[j] == l;
        sound = sound && holds;
      }
    free(seen);
    return sound && occ_begin[codes] == begin_of(clauses) && brk_entries > (size_t)vars;
  }

  // The counts, the critical XORs, the break values and the unsatisfied list
  // of the current values, recounted.
  template <typename Word>
  bool state_sound() {
    const Word* state = clause_words<Word>();
    uint32_t* recount = (uint32_t*)calloc(brk_entries, sizeof(uint32_t));
    if (!recount) return true;
    bool sound = true;
    uint32_t unsatisfied = 0;
    for (uint32_t c = 0; c < clauses && sound; c++) {
      uint32_t count = 0, x = 0;
      for (size_t j = begin_of(c), e = begin_of(c + 1); j < e; j++)
        if (value[clause_literals[j] >> 1] == (clause_literals[j] & 1)) {
          count++;
          x ^= clause_literals[j] >> 1;
        }
      sound = (state[c] & words<Word>::count_mask) == count && (state[c] >> words<Word>::shift) == x;
      if (count == 1) recount[x] += weights_by_length ? length_weight[c] : 1;
      if (count == 0) {
        unsatisfied++;
        sound = sound && unsat_pos[c] < unsat_count && unsat[unsat_pos[c]] == c;
      }
    }
    for (int v = 1; v <= vars && sound; v++) sound = recount[v] == brk[v];
    free(recount);
    return sound && unsatisfied == unsat_count;
  }

  [[maybe_unused]] bool state_sound() { return use_narrow ? state_sound<uint32_t>() : state_sound<uint64_t>(); }

  // --- the step ---------------------------------------------------------------

  prob_hot& hot() { return *this; }

  // The work of the steps (walk.h, search_work).  With Counted a step is a
  // unit and one more for each literal of the clause it draws from and
  // each occurrence its flip walks.  On a formula where no step can read
  // more than LIGHT_STEP of them (tuning.h) every step is one unit: the
  // loops then bound the steps alone, and cost nothing more.
  bool count_steps;

  // The last step from `from` up to limit and within bound when every step
  // is one unit.
  static int light_limit(int from, int limit, long long bound) {
    return bound >= (long long)limit - from ? limit : from + (int)(bound > 0 ? bound : 0);
  }

  // The steps up to limit, and until their work reaches bound; returns the
  // work when Counted, else 0: the work is then the steps made, which the
  // caller counts, so that the loop keeps no more values than it did
  // before it had a bound.  Always inlined into search_by_length(), as
  // the loops were before they had variants by counting: left to the
  // compiler, each is a function of its own, and uniform 5-SAT went 3%
  // slower for the same instructions.
  template <int K, typename Word, bool Track, bool Counted>
  __attribute__((always_inline)) long long search(int limit, long long bound) {
    prob_hot h = hot();
    int s = step, least = fewest;
    if (!Counted) limit = light_limit(s, limit, bound);
    long long work = 0;
    while (s < limit && h.unsat_count != 0 && (!Counted || work < bound)) {
      const uint32_t c = h.unsat[h.below(h.unsat_count)];
      const uint32_t v = (uint32_t)h.choose<K>(c);
      if (Counted) work += 1 + h.length_of<K>(c) + h.flip<Word>(v);
      else h.flip<Word>(v);
      s++;
      if (Track && (int)h.unsat_count < least) least = (int)h.unsat_count;
    }
    hot() = h;
    step = s;
    fewest = least;
    return Counted ? work : 0;
  }

  // Calls f with std::bool_constant<count_steps>.
  template <typename F>
  inline decltype(auto) by_counting(F f) {
    if (count_steps) return f(std::true_type{});
    return f(std::false_type{});
  }

  // Calls f with std::integral_constant<int, K>: K is the length of every
  // clause when the walk has a loop of its own for it, else 0.
  template <typename F>
  inline decltype(auto) by_length(F f) {
    switch (uniform_k) {
      case 3: return f(std::integral_constant<int, 3>{});
      case 4: return f(std::integral_constant<int, 4>{});
      case 5: return f(std::integral_constant<int, 5>{});
      case 7: return f(std::integral_constant<int, 7>{});
      default: return f(std::integral_constant<int, 0>{});
    }
  }

  template <bool Track>
  long long search_by_length(int limit, long long bound) {
    return by_counting([this, limit, bound](auto counted) {
      constexpr bool Counted = decltype(counted)::value;
      if (use_narrow)
        return by_length([this, limit, bound](auto k) {
          return search<decltype(k)::value, uint32_t, Track, Counted>(limit, bound);
        });
      return search<0, uint64_t, Track, Counted>(limit, bound);
    });
  }

  // --- restarts -----------------------------------------------------------------

  // Drops the entries that are no longer current, keeping the order of the
  // others.  The ring holds at least twice the clauses and the flips between
  // two looks add at most longest_occurrence entries, so that it never
  // overflows and is compacted at most once in half a ring of entries.
  template <typename Word>
  __attribute__((noinline)) void compact_queue() {
    const Word* state = clause_words<Word>();
    uint32_t to = queue_head;
    for (uint32_t at = queue_head; at != queue_tail; at++) {
      const uint32_t c = queue[at & queue_mask];
      if ((state[c] & words<Word>::count_mask) == 0 && queued_at[c] == at) {
        queue[to & queue_mask] = c;
        queued_at[c] = to++;
      }
    }
    queue_tail = to;
  }

  // Moves the segment's best onto segment_best_values: the trail's flips up
  // to the best applied to it.
  void settle_segment_best() {
    for (uint32_t i = 0; i < best_mark; i++) segment_best_values[trail[i]] ^= 1;
    best_mark = 0;
  }

  // The trail is full.  When the best lies in its second half, the flips up
  // to the best are applied and the rest moved to the front; otherwise the
  // trail is given up until the next best, which copies the values instead:
  // either way a full trail costs at most one flip's worth of work per flip.
  __attribute__((noinline)) uint32_t trail_full(uint32_t length) {
    if (trail_broken) return 0;
    if (best_mark < trail_capacity / 2) {
      settle_segment_best();
      trail_broken = true;
      return 0;
    }
    const uint32_t kept = length - best_mark;
    settle_segment_best();
    memmove(trail, trail + (length - kept), kept * sizeof *trail);
    return kept;
  }

  __attribute__((noinline)) uint32_t new_segment_best(uint32_t length, uint32_t count) {
    segment_best = (int)count;
    if (trail_broken) {
      memcpy(segment_best_values, value, (size_t)vars + 1);
      trail_broken = false;
      best_mark = 0;
      return 0;
    }
    best_mark = length;
    return length;
  }

  // The queue is compacted on the state: the loop's copy goes back first
  // and is read again after.
  template <typename Word>
  void compact_queue_of(prob_hot& h) {
    hot() = h;
    compact_queue<Word>();
    h = hot();
  }

  // Flips of one segment up to limit, which is at most the next restart,
  // and until their work reaches bound: the steps of search() with the
  // segment's pick and weights, and every flip on the trail.  Returns the
  // work as search() does.
  template <int K, typename Word, bool Oldest, bool Weighted, bool Counted>
  long long segment(int limit, long long bound) {
    prob_hot h = hot();
    int s = step;
    if (!Counted) limit = light_limit(s, limit, bound);
    uint32_t length = trail_length;
    const uint32_t capacity = trail_capacity;
    const uint32_t room = h.queue_mask + 1 - longest_occurrence;
    uint32_t* const moves = trail;
    int best = segment_best;
    long long work = 0;
    if (Oldest && h.queue_tail - h.queue_head > room) compact_queue_of<Word>(h);
    while (s < limit && h.unsat_count != 0 && (!Counted || work < bound)) {
      const uint32_t c = Oldest ? h.oldest_unsat<Word>() : h.unsat[h.below(h.unsat_count)];
      const uint32_t v = (uint32_t)h.choose<K>(c);
      if (Counted) work += 1 + h.length_of<K>(c) + h.flip<Word, Oldest, Weighted>(v);
      else h.flip<Word, Oldest, Weighted>(v);
      s++;
      moves[length++] = v;
      if (length == capacity) length = trail_full(length);
      if ((int)h.unsat_count < best) {
        length = new_segment_best(length, h.unsat_count);
        best = (int)h.unsat_count;
      }
      if (Oldest && h.queue_tail - h.queue_head > room) compact_queue_of<Word>(h);
    }
    hot() = h;
    step = s;
    trail_length = length;
    if (segment_best < fewest) fewest = segment_best;
    return Counted ? work : 0;
  }

  template <int K, typename Word, bool Counted>
  long long segment_by_settings(int limit, long long bound) {
    if constexpr (K == 0) {
      if (weights_by_length) {
        if (pick_oldest) return segment<0, Word, true, true, Counted>(limit, bound);
        return segment<0, Word, false, true, Counted>(limit, bound);
      }
    }
    if (pick_oldest) return segment<K, Word, true, false, Counted>(limit, bound);
    return segment<K, Word, false, false, Counted>(limit, bound);
  }

  long long segment_by_length(int limit, long long bound) {
    return by_counting([this, limit, bound](auto counted) {
      constexpr bool Counted = decltype(counted)::value;
      if (use_narrow)
        return by_length([this, limit, bound](auto k) {
          return segment_by_settings<decltype(k)::value, uint32_t, Counted>(limit, bound);
        });
      return segment_by_settings<0, uint64_t, Counted>(limit, bound);
    });
  }

  // Takes the assignment into the cache when there is room, or in place of
  // the worst entry when it has fewer unsatisfied clauses; never otherwise.
  void offer(const uint8_t* values, int count) {
    const int size = cache_capacity;
    int n = cache_used;
    if (n == size) {
      if (count >= cache_unsat[n - 1]) return;
      n--;  // the worst goes
    }
    uint8_t* slot = cache_slot[n];
    int at = n;
    while (at > 0 && cache_unsat[at - 1] > count) {
      cache_slot[at] = cache_slot[at - 1];
      cache_unsat[at] = cache_unsat[at - 1];
      at--;
    }
    cache_slot[at] = slot;
    cache_unsat[at] = count;
    memcpy(slot, values, (size_t)vars + 1);
    cache_used = n + 1;
  }

  // The segment that ends offers its best, unless it began at an entry of
  // the cache and found nothing better than that entry, or its best is a
  // model: a try that ends with one that fails the check must not restart
  // into it.
  void end_segment() {
    if (!segment_open) return;
    segment_open = false;
    if (!trail_broken) settle_segment_best();
    if ((!segment_from_cache || segment_best < segment_start) && segment_best > 0)
      offer(segment_best_values, segment_best);
  }

  void begin_segment(bool from_cache) {
    memcpy(segment_best_values, value, (size_t)vars + 1);
    segment_best = segment_start = (int)unsat_count;
    segment_from_cache = from_cache;
    segment_open = true;
    trail_length = best_mark = 0;
    trail_broken = false;
    if (segment_best < fewest) fewest = segment_best;
  }

  void draw_values() {
    for (int v = 1; v <= vars; v++)
      value[v] = fix[v] == 1 ? fixed_value[v] : (uint8_t)(next64() >> 63);
  }

  // A number in [0, 1) from the top 53 bits of a draw.
  double unit_draw() { return (double)(next64() >> 11) * 0x1p-53; }

  // The restart at the current step: the segment's best to the cache, a new
  // start, the new segment's settings drawn, and the state rebuilt.
  void restart() {
    const ProbRestartTuning& t = prob_restart_tuning;
    end_segment();
    restarts_made++;
    const uint32_t start = (uint32_t)below(100);
    int from = -1;
    if (cache_used > 0 && start < (uint32_t)t.start_best) from = 0;
    else if (cache_used > 0 && start < (uint32_t)(t.start_best + t.start_cache))
      from = (int)below((uint64_t)cache_used);
    if (from >= 0) memcpy(value, cache_slot[from], (size_t)vars + 1);
    else draw_values();
    const double cb = default_cb * (t.cb_low + (t.cb_high - t.cb_low) * unit_draw());
    pick_oldest = below(100) < (uint64_t)t.oldest_percent;
    weights_by_length = mixed_lengths && below(100) < (uint64_t)t.weighted_percent;
    fill_weights(cb, weights_by_length ? LENGTH_WEIGHT_UNIT : 1);
    rebuild();
    if (pick_oldest) fill_queue();
    begin_segment(from >= 0);
    // The next term of the Luby sequence.
    if ((luby_u & (0u - luby_u)) == luby_v) {
      luby_u++;
      luby_v = 1;
    } else {
      luby_v *= 2;
    }
    const long long next = (long long)next_restart + (long long)t.base_flips * luby_v;
    next_restart = next > INT_MAX ? INT_MAX : (int)next;
    assert(state_sound());
  }

  // A try's first segment: the walk's own settings, the first interval.
  void begin_restarts() {
    if (cb_now != default_cb || unit_now != 1) fill_weights(default_cb, 1);
    pick_oldest = weights_by_length = false;
    luby_u = luby_v = 1;
    next_restart = prob_restart_tuning.base_flips;
    begin_segment(false);
  }

  // The segments up to limit, and until their work reaches bound; a
  // restart's work is what its rebuild reads, and a chunk may end at it.
  // Returns the work.
  long long restarting_search(int limit, long long bound) {
    long long work = 0;
    while (step < limit && unsat_count != 0 && work < bound) {
      if (step >= next_restart) {
        restart();
        work += restart_work;
        continue;
      }
      const int from = step;
      const long long counted =
          segment_by_length(limit < next_restart ? limit : next_restart, bound - work);
      work += count_steps ? counted : step - from;
    }
    return work;
  }

  // --- setup ----------------------------------------------------------------

  // Whether this formula restarts, and what the restarts need: the weights
  // by length, the best of a segment and its trail, the cache, the queue of
  // the oldest pick.
  void set_up_restarts() {
    const formula_shape shape = live_formula_shape();
    restarting = restart_wish == restart_setting::on ||
                 (restart_wish == restart_setting::by_shape && !shape.uniform_random);
    restart_why = restart_wish == restart_setting::off ? "norestarts"
                  : restart_wish == restart_setting::on ? "restarts"
                  : shape.uniform_random ? "uniform random"
                                         : "not uniform random";
    restarts_made = 0;
    restart_work = (long long)vars + (long long)clauses + (long long)begin_of(clauses);
    cache_used = 0;
    segment_open = false;
    if (!restarting) return;
    if (mixed_lengths) {
      length_weight = alloc<uint8_t>(clauses, "prob walk clause weights");
      for (uint32_t c = 0; c < clauses; c++) {
        const int length = (int)(begin_of(c + 1) - begin_of(c));
        const int w = (LENGTH_WEIGHT_UNIT * length + 1) / 3;  // rounded
        length_weight[c] = (uint8_t)(w < 1 ? 1 : w > BREAK_CAP ? BREAK_CAP : w);
      }
    }
    segment_best_values = alloc<uint8_t>((size_t)vars + 1, "prob walk best assignment");
    trail_capacity = vars < 32 ? 64 : 2 * (uint32_t)vars;
    trail = alloc<uint32_t>(trail_capacity, "prob walk trail");
    cache_capacity = prob_restart_tuning.cache_size;
    if (cache_capacity < 1) cache_capacity = 1;
    if (cache_capacity > PROB_CACHE_MAX) cache_capacity = PROB_CACHE_MAX;
    cache_block = alloc<uint8_t>((size_t)cache_capacity * ((size_t)vars + 1), "prob walk cache");
    for (int i = 0; i < cache_capacity; i++) cache_slot[i] = cache_block + (size_t)i * (vars + 1);
    longest_occurrence = 1;
    for (size_t l = 0; l < 2 * (size_t)(vars + 1); l++)
      if (occ_begin[l + 1] - occ_begin[l] > longest_occurrence)
        longest_occurrence = (uint32_t)(occ_begin[l + 1] - occ_begin[l]);
    size_t ring = 16;
    while (ring < 2 * ((size_t)clauses + longest_occurrence)) ring *= 2;
    queue = alloc<uint32_t>(ring, "prob walk queue");
    queue_mask = (uint32_t)(ring - 1);
    queued_at = alloc<uint32_t>(clauses, "prob walk queue");
  }

  void build() {
    release();
    vars = num_vars;
    formula = take_formula();
    const prob_formula& f = *formula;
    clauses = f.clauses;
    clause_begin = f.clause_begin;
    clause_literals = f.clause_literals;
    store_clause = f.store_clause;
    occ_begin = f.occ_begin;
    occ = f.occ;
    has_empty_clause = f.has_empty_clause;
    const size_t longest = f.longest;
    const int uniform_length = f.uniform_length;
    make_weights(uniform_length);
    uniform_k = uniform_length > 0 ? uniform_length : 0;
    use_narrow = longest <= NARROW_LONGEST;

    narrow = use_narrow ? alloc<uint32_t>(clauses, "prob walk clause counts") : nullptr;
    wide = use_narrow ? nullptr : alloc<uint64_t>(clauses, "prob walk clause counts");
    large = (size_t)clauses * (use_narrow ? 4 : 8) > LARGE_BYTES;
    // The flip adds 0 to the break value at the XOR of a clause's true
    // variables whatever their number, and the XOR of numbers below a power
    // of two stays below it: the array reaches the next one.
    brk_entries = 1;
    while (brk_entries <= (size_t)vars) brk_entries *= 2;
    brk = alloc<uint32_t>(brk_entries, "prob walk break values");
    value = alloc<uint8_t>(vars + 1, "prob walk values");
    memset(value, 0, vars + 1);
    unsat = alloc<uint32_t>(clauses, "prob walk unsatisfied clauses");
    unsat_pos = alloc<uint32_t>(clauses, "prob walk unsatisfied clauses");
    pick_weight = alloc<uint64_t>(longest, "prob walk scratch");
    size_t most_occurrences = 0;
    for (size_t v = 1; v <= (size_t)vars; v++)
      if (occ_begin[2 * v + 2] - occ_begin[2 * v] > most_occurrences)
        most_occurrences = occ_begin[2 * v + 2] - occ_begin[2 * v];
    count_steps = longest + most_occurrences > LIGHT_STEP;
    unsat_count = 0;
    mixed_lengths = uniform_length == 0;
    weights_by_length = pick_oldest = false;
    set_up_restarts();
    assert(formula_sound());
  }

  // --- a try ----------------------------------------------------------------

  int step;  // of the try
  char line[384];  // the verbose line

  // A try from drawn values or from given ones: either way the last try's
  // last segment offers its best, and the try begins with the walk's own
  // settings, the first interval and the fewest of its own start.
  template <typename Values>
  void begin_try(Values set_values) {
    if (restarting) {
      end_segment();
      weights_by_length = false;
    }
    set_values();
    rebuild();
    assert(state_sound());
    fewest = (int)unsat_count;
    if (restarting) begin_restarts();
  }

  void start_try() {
    begin_try([&] { draw_values(); });
  }

  void start_try_from(const unsigned char* values) {
    begin_try([&] {
      for (int v = 1; v <= vars; v++)
        value[v] = fix[v] == 1 ? fixed_value[v] : (uint8_t)(values[v] & 1);
    });
  }

  int search_try(int from, int limit, bool track_fewest, long long* work) {
    step = from;
    if (has_empty_clause) {
      // No flip can satisfy a clause without literals: the steps up to the
      // limit are a unit each.
      if (step < limit) step = limit;
      *work = step - from;
    } else if (restarting) {
      *work = restarting_search(limit, *work);
    } else {
      const long long counted = track_fewest ? search_by_length<true>(limit, *work)
                                             : search_by_length<false>(limit, *work);
      *work = count_steps ? counted : step - from;
    }
    return step;
  }

  // Every value, the fixed variables' among them, is in value[].
  assignment model() {
    return {value, 1};
  }

  const char* verbose_line() {
    const ProbRestartTuning& t = prob_restart_tuning;
    int n = snprintf(line, sizeof line, "prob walk weights: %s; ", description);
    if (!restarting) {
      snprintf(line + n, sizeof line - n, "no restarts (%s)", restart_why);
    } else {
      n += snprintf(line + n, sizeof line - n,
                    "restarts (%s) after %d flips times the Luby sequence, from the best "
                    "%d%%, the cache of %d %d%%, fresh %d%%; per restart cb times %.2f..%.2f, "
                    "the oldest clause %d%%",
                    restart_why, t.base_flips, t.start_best, cache_capacity, t.start_cache,
                    100 - t.start_best - t.start_cache, t.cb_low, t.cb_high, t.oldest_percent);
      if (mixed_lengths)
        snprintf(line + n, sizeof line - n, ", weights by length %d%%", t.weighted_percent);
    }
    return line;
  }
};

}  // namespace

ProbRestartTuning prob_restart_tuning = PROB_RESTART_DEFAULTS;

namespace {

prob_state& of(walk_state* s) { return *static_cast<prob_state*>(s); }

// One word, or none for the defaults; a comma separates walks in --walk.
bool restarts_of(const char* settings, restart_setting* wish) {
  if (strcmp(settings, "") == 0) *wish = restart_setting::by_shape;
  else if (strcmp(settings, "restarts") == 0) *wish = restart_setting::on;
  else if (strcmp(settings, "norestarts") == 0) *wish = restart_setting::off;
  else return false;
  return true;
}

bool prob_takes(const char* settings) {
  restart_setting wish;
  return restarts_of(settings, &wish);
}

walk_state* prob_create(const char* settings) {
  prob_state* p = new_object<prob_state>("the prob walk");
  restarts_of(settings, &p->restart_wish);
  return p;
}

void prob_destroy(walk_state* s) {
  of(s).release();
  delete_object(&of(s));
}
void prob_build(walk_state* s) { of(s).build(); }
void prob_seed(walk_state* s, unsigned seed) { of(s).seed_generator(seed); }
void prob_start_try(walk_state* s) { of(s).start_try(); }
void prob_start_try_from(walk_state* s, const unsigned char* values) {
  of(s).start_try_from(values);
}
int prob_search_work(walk_state* s, int from, int limit, bool track_fewest, long long* work) {
  return of(s).search_try(from, limit, track_fewest, work);
}
int prob_search(walk_state* s, int from, int limit, bool track_fewest) {
  long long unbounded = LLONG_MAX;
  return of(s).search_try(from, limit, track_fewest, &unbounded);
}
int prob_unsat(walk_state* s) { return (int)of(s).unsat_count; }
int prob_fewest(walk_state* s) { return of(s).fewest; }
assignment prob_model(walk_state* s) { return of(s).model(); }
const char* prob_verbose_line(walk_state* s) { return of(s).verbose_line(); }

}  // namespace

extern const walk prob_walk = {
    .name = "prob",
    .description = "break-only probability walk",
    .flips = true,
    .builds_apart = true,
    .takes = prob_takes,
    .create = prob_create,
    .destroy = prob_destroy,
    .build = prob_build,
    .seed = prob_seed,
    .start_try = prob_start_try,
    .search = prob_search,
    .search_work = prob_search_work,
    .unsat_count = prob_unsat,
    .model = prob_model,
    .fewest_unsat = prob_fewest,
    .verbose_line = prob_verbose_line,
    .start_try_from = prob_start_try_from,
};

// --- for the tests and the benchmark -----------------------------------------

const char* prob_describe(walk_state* s) { return of(s).description; }
int prob_value(walk_state* s, int v) { return of(s).value[v]; }
int prob_break(walk_state* s, int v) { return (int)of(s).brk[v]; }
int prob_unsat_count(walk_state* s) { return (int)of(s).unsat_count; }
int prob_unsat_clause(walk_state* s, int i) { return of(s).store_number(of(s).unsat[i]); }

void prob_assign(walk_state* s, const int* values) {
  prob_state& p = of(s);
  if (p.restarting) {
    p.end_segment();
    p.weights_by_length = false;
  }
  for (int v = 1; v <= p.vars; v++)
    p.value[v] = fix[v] == 1 ? fixed_value[v] : (uint8_t)(values[v] & 1);
  p.rebuild();
  p.fewest = (int)p.unsat_count;
  if (p.restarting) p.begin_restarts();
}

bool prob_restarting(walk_state* s) { return of(s).restarting; }
int prob_restarts_made(walk_state* s) { return of(s).restarts_made; }
int prob_next_restart(walk_state* s) { return of(s).next_restart; }
prob_segment_settings prob_settings(walk_state* s) {
  const prob_state& p = of(s);
  return {p.cb_now, p.pick_oldest, p.weights_by_length, p.segment_from_cache, p.segment_start};
}
int prob_cache_used(walk_state* s) { return of(s).cache_used; }
int prob_cache_unsat(walk_state* s, int i) { return of(s).cache_unsat[i]; }
int prob_cache_value(walk_state* s, int i, int v) { return of(s).cache_slot[i][v]; }
void prob_offer(walk_state* s, const int* values, int count) {
  prob_state& p = of(s);
  uint8_t* bytes = alloc<uint8_t>((size_t)p.vars + 1, "prob walk test");
  for (int v = 0; v <= p.vars; v++) bytes[v] = (uint8_t)(values[v] & 1);
  p.offer(bytes, count);
  free(bytes);
}
int prob_oldest_unsat(walk_state* s) {
  prob_state& p = of(s);
  return p.store_number(p.use_narrow ? p.oldest_unsat<uint32_t>() : p.oldest_unsat<uint64_t>());
}

const void* prob_formula_of(walk_state* s) { return of(s).formula; }

int prob_choose(walk_state* s, int i) {
  prob_state& p = of(s);
  uint32_t c = p.unsat[i];
  return p.by_length([&p, c](auto k) { return p.choose<decltype(k)::value>(c); });
}
