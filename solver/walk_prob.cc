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
#include "walk_prob.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "solver.h"
#include "tuning.h"

namespace {

// --- generator --------------------------------------------------------------

uint64_t rng[4];

inline uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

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

// --- weights ----------------------------------------------------------------

// Break values from BREAK_CAP on share the weight of BREAK_CAP.  Weights are
// f(b) / f(0) in units of 2^-40, at least 1, so that a clause always has a
// positive total and the weighted draw is done in integers.
constexpr int BREAK_CAP = 255;
constexpr double WEIGHT_UNIT = 1099511627776.0;  // 2^40
uint64_t weight[BREAK_CAP + 1];
char description[64];

void make_weights(int uniform_length) {
  bool poly = uniform_length <= 3;
  double cb;
  if (poly) {
    cb = 2.06;
  } else if (uniform_length == 4) {
    cb = 3.0;
  } else if (uniform_length == 5) {
    cb = 3.7;
  } else if (uniform_length >= 7) {
    cb = 5.4;
  } else {
    cb = 3.7 + (5.4 - 3.7) / 2 * (uniform_length - 5);
  }
  const double eps = 0.9;
  for (int b = 0; b <= BREAK_CAP; b++) {
    double relative =
        poly ? pow((eps + b) / eps, -cb) : pow(cb, -(double)b);
    double w = floor(relative * WEIGHT_UNIT + 0.5);
    weight[b] = w < 1 ? 1 : (uint64_t)w;
  }
  if (poly)
    snprintf(description, sizeof description, "poly eps=%.1f cb=%.2f", eps, cb);
  else
    snprintf(description, sizeof description, "exp cb=%.2f", cb);
}

// --- the formula and the state ----------------------------------------------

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

int vars;
uint32_t clauses;          // live clauses that can be unsatisfied
size_t* clause_begin;      // clauses + 1 offsets into clause_literals
uint32_t* clause_literals;
int* store_clause;         // the store number of each clause
size_t* occ_begin;         // 2 * (vars + 1) + 1 offsets into occ
uint32_t* occ;
uint32_t* narrow;          // the clause words, one of the two widths
uint64_t* wide;
bool use_narrow;
uint32_t* brk;             // brk_entries entries, see prob_build
size_t brk_entries;
uint8_t* value;
uint32_t* unsat;
uint32_t* unsat_pos;
uint32_t unsat_count;
uint64_t* pick_weight;     // scratch for the longest clause
bool has_empty_clause;
int uniform_k;             // the length of every clause, or 0
bool large;                // the clause records exceed a core's cache
int fewest;                // the fewest unsatisfied clauses of the try
int* model_values;         // the values handed to the check and the output

template <typename Word>
inline Word* clause_words() {
  if constexpr (sizeof(Word) == 4) return narrow;
  else return wide;
}

void release() {
  free(clause_begin);
  free(clause_literals);
  free(store_clause);
  free(occ_begin);
  free(occ);
  free(narrow);
  free(wide);
  free(brk);
  free(value);
  free(unsat);
  free(unsat_pos);
  free(pick_weight);
  free(model_values);
  model_values = nullptr;
}

template <typename T>
T* alloc(size_t n, const char* what) {
  return (T*)checked_alloc((n ? n : 1) * sizeof(T), what);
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

// Counts, break values and the unsatisfied list from the values.
void rebuild() {
  memset(brk, 0, brk_entries * sizeof *brk);
  unsat_count = 0;
  for (uint32_t c = 0; c < clauses; c++) {
    uint32_t count = 0, x = 0;
    for (size_t j = clause_begin[c]; j < clause_begin[c + 1]; j++) {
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
    else if (count == 1) brk[x]++;
  }
}

// --- soundness, for the asserts ------------------------------------------------

// The compact formula as the build leaves it: every clause's literals of
// free variables, none twice and no variable in both signs; every clause
// at K times its number when all have length K; the occurrence lists in
// clause order, each entry a clause that holds the literal.
[[maybe_unused]] bool formula_sound() {
  if (clause_begin[0] != 0) return false;
  const size_t codes = 2 * (size_t)(vars + 1);
  uint32_t* seen = (uint32_t*)calloc(codes, sizeof(uint32_t));
  if (!seen) return true;  // no room to check in
  bool sound = true;
  for (uint32_t c = 0; c < clauses && sound; c++) {
    size_t b = clause_begin[c], e = clause_begin[c + 1];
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
      for (size_t j = clause_begin[c]; sound && j < clause_begin[c + 1]; j++)
        holds = holds || clause_literals[j] == l;
      sound = sound && holds;
    }
  free(seen);
  return sound && occ_begin[codes] == clause_begin[clauses] && brk_entries > (size_t)vars;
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
    for (size_t j = clause_begin[c]; j < clause_begin[c + 1]; j++)
      if (value[clause_literals[j] >> 1] == (clause_literals[j] & 1)) {
        count++;
        x ^= clause_literals[j] >> 1;
      }
    sound = (state[c] & words<Word>::count_mask) == count && (state[c] >> words<Word>::shift) == x;
    if (count == 1) recount[x]++;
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

// The weighted draw of a variable of clause c.  With K > 0 every clause has
// K literals and clause c starts at c * K; with K = 0 the offsets say where.
template <int K>
inline int choose(uint32_t c) {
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

template <typename Word>
__attribute__((always_inline)) inline void flip(uint32_t v) {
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
  for (const uint32_t* k = t; k < t_end; k++) {
    Word& s = state[*k];
    const Word before = s & count_mask;
    if (before == 0) {
      unsat_remove(*k);
      brk[v]++;
    }
    brk[s >> shift] -= before == 1;
    s = (s ^ moved) + 1;
  }
  for (const uint32_t* k = f; k < f_end; k++) {
    Word& s = state[*k];
    s = (s - 1) ^ moved;
    const Word after = s & count_mask;
    if (after == 0) {
      unsat_push(*k);
      brk[v]--;
    }
    brk[s >> shift] += after == 1;
  }
}

template <int K, typename Word, bool Track>
void search(int limit) {
  int s = step;
  while (s < limit && unsat_count != 0) {
    flip<Word>((uint32_t)choose<K>(unsat[below(unsat_count)]));
    s++;
    if (Track && (int)unsat_count < fewest) fewest = (int)unsat_count;
  }
  step = s;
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
void search_by_length(int limit) {
  if (use_narrow)
    by_length([limit](auto k) { search<decltype(k)::value, uint32_t, Track>(limit); });
  else
    search<0, uint64_t, Track>(limit);
}

}  // namespace

// --- setup ------------------------------------------------------------------

void prob_build() {
  release();
  vars = num_vars;
  has_empty_clause = false;

  size_t upper = 0;
  uint32_t live = 0;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    upper += clause_lit_count[c];
    live++;
  }
  const size_t literal_codes = 2 * (size_t)(vars + 1);
  clause_begin = alloc<size_t>(live + 1, "prob walk clauses");
  clause_literals = alloc<uint32_t>(upper, "prob walk literals");
  store_clause = alloc<int>(live, "prob walk clauses");
  occ_begin = alloc<size_t>(literal_codes + 1, "prob walk occurrences");

  // Merge repeated literals and leave out tautologies.  seen[lit] holds the
  // store clause number + 1 of the last clause that had lit.
  uint32_t* seen = alloc<uint32_t>(literal_codes, "prob walk scratch");
  memset(seen, 0, literal_codes * sizeof *seen);
  size_t filled = 0;
  size_t longest = 0;
  int uniform_length = -1;  // -1 none yet, 0 mixed
  clauses = 0;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    const uint32_t stamp = (uint32_t)c + 1;
    const size_t start = filled;
    bool tautology = false;
    const literal* lits = clause_lit[c];
    for (int j = 0; j < clause_lit_count[c]; j++) {
      uint32_t lit = 2 * (uint32_t)lits[j].var_index + (lits[j].polarity ? 1 : 0);
      if (seen[lit ^ 1] == stamp) tautology = true;
      if (seen[lit] == stamp) continue;
      seen[lit] = stamp;
      clause_literals[filled++] = lit;
    }
    if (tautology) {
      filled = start;
      continue;
    }
    size_t length = filled - start;
    if (length == 0) has_empty_clause = true;
    if (length > longest) longest = length;
    if (uniform_length == -1) uniform_length = (int)length;
    else if (uniform_length != (int)length) uniform_length = 0;
    store_clause[clauses] = c;
    clause_begin[clauses++] = start;
  }
  clause_begin[clauses] = filled;
  free(seen);
  make_weights(uniform_length);
  uniform_k = uniform_length > 0 ? uniform_length : 0;

  // One occurrence list per literal, clauses in increasing order.
  memset(occ_begin, 0, (literal_codes + 1) * sizeof *occ_begin);
  for (size_t j = 0; j < filled; j++) occ_begin[clause_literals[j] + 1]++;
  for (size_t l = 0; l < literal_codes; l++) occ_begin[l + 1] += occ_begin[l];
  occ = alloc<uint32_t>(filled, "prob walk occurrences");
  size_t* next = alloc<size_t>(literal_codes, "prob walk scratch");
  memcpy(next, occ_begin, literal_codes * sizeof *next);
  for (uint32_t c = 0; c < clauses; c++)
    for (size_t j = clause_begin[c]; j < clause_begin[c + 1]; j++)
      occ[next[clause_literals[j]]++] = c;
  free(next);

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
  model_values = alloc<int>(vars + 1, "prob walk values");
  unsat_count = 0;
  assert(formula_sound());
}

const char* prob_describe() { return description; }

void prob_seed(unsigned seed) { seed_generator(seed); }

namespace {

void prob_start_try() {
  for (int v = 1; v <= vars; v++)
    value[v] = fix[v] == 1 ? (uint8_t)cur_soln[v] : (uint8_t)(next64() >> 63);
  rebuild();
  assert(state_sound());
  fewest = (int)unsat_count;
}

void prob_start_try_from(const unsigned char* values) {
  for (int v = 1; v <= vars; v++)
    value[v] = fix[v] == 1 ? (uint8_t)cur_soln[v] : (uint8_t)(values[v] & 1);
  rebuild();
  assert(state_sound());
  fewest = (int)unsat_count;
}

void prob_search(int limit, bool track_fewest) {
  if (has_empty_clause) {
    // No flip can satisfy a clause without literals.
    if (step < limit) step = limit;
  } else if (track_fewest) {
    search_by_length<true>(limit);
  } else {
    search_by_length<false>(limit);
  }
}

int prob_unsat() { return (int)unsat_count; }

int prob_fewest() { return fewest; }

// Every value, the fixed variables' among them, is in value[].
assignment prob_model() {
  for (int v = 0; v <= vars; v++) model_values[v] = value[v];
  return {(const char*)model_values, sizeof(int)};
}

const char* prob_verbose_line() {
  static char line[96];
  snprintf(line, sizeof line, "prob walk weights: %s", description);
  return line;
}

}  // namespace

extern const walk prob_walk = {
    "prob",         "break-only probability walk",
    true,           nullptr,
    prob_build,     prob_seed,
    prob_start_try, prob_search,
    prob_unsat,     prob_fewest,
    nullptr,        prob_model,
    prob_verbose_line, nullptr,
    nullptr,        nullptr,
    prob_start_try_from,
};

int prob_value(int v) { return value[v]; }
int prob_break(int v) { return (int)brk[v]; }
int prob_unsat_count() { return (int)unsat_count; }
int prob_unsat_clause(int i) { return store_clause[unsat[i]]; }

void prob_assign(const int* values) {
  for (int v = 1; v <= vars; v++)
    value[v] = fix[v] == 1 ? (uint8_t)cur_soln[v] : (uint8_t)(values[v] & 1);
  rebuild();
}

int prob_choose(int i) {
  uint32_t c = unsat[i];
  return by_length([c](auto k) { return choose<decltype(k)::value>(c); });
}
