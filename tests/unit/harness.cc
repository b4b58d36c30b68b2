/*
 * Loads formulas into the solver's global store for the unit tests and recounts the search state
 * by brute force, to compare it with what the solver maintains step by step. Loading resets the
 * solver first, so each formula replaces the one before it, and the checks read the same globals
 * that the walks update. The checks return an empty string or a description of the first
 * disagreement, and they run from the store up to the stacks, scores and rankings, because later
 * recounts rely on what earlier ones have established. The prob walk keeps its own state, so it
 * has a separate recount that goes through its accessors.
 */
#include "harness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "../support/store_check.h"
#include "formula/preprocess.h"
#include "formula/store.h"
#include "run/reset.h"
#include "input/reader.h"
#include "walks/cc/cc.h"
#include "walks/cc/ranking.h"
#include "walks/cc/state.h"
#include "walks/prob/tuning.h"
#include "walks/prob/walk_prob.h"
#include "walks/walk.h"

bool load_cnf(const std::string& text, std::string* error) {
  reset_solver();
  int fd = memfd_create("cnf", 0);
  if (fd < 0) abort();
  // A short write aborts, so that a test never runs on a truncated formula.
  if (!text.empty() && write(fd, text.data(), text.size()) != (ssize_t)text.size())
    abort();
  // The write left the offset at the end of the file; without the rewind the parser would read
  // nothing.
  lseek(fd, 0, SEEK_SET);
  int ok = parse_instance(fd, "test.cnf");
  close(fd);
  // The default walk's state, which the tests read and set by hand, as its
  // build would map it.
  if (ok == 1) allocate_search_state();
  // Only a result of 0 copies the reader's line. Any other result but 1 also returns false, but
  // leaves *error as it was.
  if (!ok && error) *error = read_error_line;
  return ok == 1;
}

void prepare(const std::string& text, unsigned seed) {
  std::string error;
  if (!load_cnf(text, &error)) {
    fprintf(stderr, "prepare: %s\n", error.c_str());
    abort();
  }
  srandom(seed);
  // Propagation runs only when reading has queued unit clauses. The neighbour relation comes after
  // it, so that it is built from the clauses as propagation leaves them.
  if (unitclause_queue_end_pointer > 0) preprocess();
  build_neighbor_relation();
}

// Tries seeds from 1 upwards until the low bits of the first draws match, which takes about 2^n
// seeds for n values, so keep the list short. The values must be 0 or 1, as nothing else can match
// and the search would not end. The generator is left past the draws it tested, so the caller has
// to seed it again with the result.
unsigned seed_for_values(const std::vector<int>& values) {
  for (unsigned seed = 1;; seed++) {
    srandom(seed);
    size_t i = 0;
    while (i < values.size() && (rand() & 1) == values[i]) i++;
    if (i == values.size()) return seed;
  }
}

std::vector<int> stack_of(const int* stack, int fill) {
  return std::vector<int>(stack, stack + fill);
}

std::vector<int> reference_neighbors(int v) {
  std::vector<char> met(num_vars + 1, 0);
  std::vector<int> out;
  // Marking v itself as met keeps it out of its own neighbours. For v = 1 and the clauses (1 2)
  // and (3 1 2) the result is 2, 3.
  met[v] = 1;
  // The live clauses that hold v, in clause order, read from the clauses
  // themselves rather than from the occurrence lists.
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    const lit_code* lits = clause_lits(c);
    bool holds = false;
    for (int j = 0; j < clause_length(c); j++) holds = holds || lit_var(lits[j]) == v;
    if (!holds) continue;
    for (int j = 0; j < clause_length(c); j++) {
      int u = lit_var(lits[j]);
      if (!met[u]) met[u] = 1, out.push_back(u);
    }
  }
  return out;
}

namespace {

bool live(int c) { return clause_delete[c] != 1; }
bool true_literal(lit_code l) { return cur_soln[lit_var(l)] == lit_sign(l); }

// Both values must have one type, so callers cast char fields to int, which also makes them print
// as numbers rather than characters.
template <typename T>
std::string mismatch(const char* what, int index, T want, T got) {
  std::ostringstream s;
  s << what << "[" << index << "]: recomputed " << want << ", incremental "
    << got;
  return s.str();
}

// A stack with a position array: every entry once, positions recorded.
template <typename Index>
std::string check_positioned_stack(const char* name, const int* stack,
                                   int fill, const Index& index,
                                   const std::vector<char>& should,
                                   int universe) {
  std::vector<char> seen(universe, 0);
  long expected = 0;
  for (char s : should) expected += s;
  // With the count equal, it is enough that each entry is a distinct member: the stack then holds
  // the whole set and nothing is missing.
  if (fill != expected) {
    std::ostringstream s;
    s << name << ": " << fill << " entries, " << expected << " expected";
    return s.str();
  }
  for (int i = 0; i < fill; i++) {
    int e = stack[i];
    // The range test comes first because it guards the subscripts after it.
    if (e < 0 || e >= universe || !should[e] || seen[e])
      return mismatch(name, i, std::string("a distinct member"),
                      std::to_string(e));
    seen[e] = 1;
    if (index[e] != i) return mismatch("position of entry", e, i, index[e]);
  }
  return "";
}

// The key that orders a ranking's entries, recomputed: higher score first,
// then the smaller time stamp.
long long rank_key(int v) {
  // The score fills the upper 32 bits, so one point of score outweighs any time stamp. The
  // complement makes the smaller stamp the larger key: score 2 with stamp 5 gives 12884901882,
  // with stamp 6 one less.
  return (long long)score[v] * 4294967296LL + (long long)(~(unsigned)time_stamp[v]);
}
// The smallest long long, written as a subtraction because its magnitude does not fit a positive
// literal. Together with the largest position it makes an empty leaf lose to an entry and lose
// ties.
constexpr long long kEmptyKey = -0x7fffffffffffffffLL - 1;
constexpr int kEmptyPosition = 0x7fffffff;

// A ranking that is not stale must hold, at every position it has not been
// told about, the key of the entry there (or nothing past the fill), and at
// every node that no such position lies below, the best of its children.
// Told about: a marked position, and for the unsatisfied ranking a position
// whose variable waits among the pending scores.
std::string check_ranking(const char* name, const Ranking& r, const int* stack, int fill,
                          bool pending_allowed) {
  // A stale ranking makes no promise about its nodes, so there is nothing to compare.
  if (r.stale) return "";
  std::ostringstream out;
  out << name << ": ";
  if (r.stack != stack || r.fill == nullptr || *r.fill != fill)
    return out.str() + "ranks another stack";
  // The order fill <= extent <= leaves must hold before positions are used as leaf numbers below.
  if (fill > r.leaves || r.extent < fill || r.extent > r.leaves) {
    out << fill << " entries, extent " << r.extent << ", " << r.leaves << " leaves";
    return out.str();
  }
  std::vector<char> pending(num_vars + 1, 0);
  if (pending_allowed)
    for (int k = 0; k < unsat_pending_count; k++) pending[unsat_pending[k]] = 1;
  // Each listed position must be in range, marked and listed once. The leaf loop below tests the
  // other direction, that each mark has its list entry.
  std::vector<char> dirty(r.leaves, 0);
  for (int k = 0; k < r.dirty_count; k++) {
    int p = r.dirty[k];
    if (p < 0 || p >= r.leaves || !r.marked[p] || dirty[p])
      return out.str() + "dirty list and marks disagree at " + std::to_string(p);
    dirty[p] = 1;
  }
  int first = r.first_leaf;
  // Indexed by node rather than by position: leaf p is node first + p.
  std::vector<char> affected(first + r.leaves, 0);
  for (int p = 0; p < r.leaves; p++) {
    if (r.marked[p] && !dirty[p]) return out.str() + "mark without entry at " + std::to_string(p);
    const RankNode& leaf = r.node[first + p];
    bool told = dirty[p];
    if (p < fill) {
      int u = stack[p];
      told = told || pending[u];
      if (!told && (leaf.key != rank_key(u) || leaf.position != p))
        return out.str() + "leaf " + std::to_string(p) + " is stale for variable " +
               std::to_string(u);
    } else if (!told && (leaf.key != kEmptyKey || leaf.position != kEmptyPosition)) {
      return out.str() + "leaf " + std::to_string(p) + " past the fill is not empty";
    }
    affected[first + p] = told;
  }
  // The children of node i are 4i+1 to 4i+4, so node 0 has 1 to 4. Going down from the last inner
  // node settles the children before their parent, and a leaf with a pending change excuses just
  // its own ancestors.
  for (int i = first - 1; i >= 0; i--) {
    const RankNode* c = r.node + 4 * i + 1;
    bool any = false;
    for (int k = 0; k < 4; k++) any = any || affected[4 * i + 1 + k];
    affected[i] = any;
    if (any) continue;
    const RankNode* best = c;
    // Equal keys go to the smaller position, which makes the expected winner unique.
    for (int k = 1; k < 4; k++)
      if (c[k].key > best->key || (c[k].key == best->key && c[k].position < best->position))
        best = c + k;
    if (r.node[i].key != best->key || r.node[i].position != best->position)
      return out.str() + "node " + std::to_string(i) + " is not the best of its children";
  }
  return "";
}

}  // namespace

std::string check_rankings() {
  if (!ranking_allowed || !ranking_on) return "";
  // Pending scores excuse leaves of the unsatisfied ranking alone; here a changed score must
  // already be marked dirty.
  std::string s = check_ranking("good_ranking", good_ranking, goodvar_stack,
                                goodvar_stack_fill_pointer, false);
  if (!s.empty()) return s;
  return check_ranking("unsat_ranking", unsat_ranking, unsatvar_stack,
                       unsatvar_stack_fill_pointer, true);
}

std::string check_store(bool all_clauses) {
  return store_breach(all_clauses ? StoreStage::as_read : StoreStage::propagated);
}

std::string check_invariants(bool stale_good_allowed) {
  // The store comes first, because the recount walks the clauses and uses their variables as
  // subscripts.
  std::string s = check_store();
  if (!s.empty()) return s;
  // app recounts how often a variable occurs in unsatisfied clauses, sc its score.
  std::vector<int> app(num_vars + 1, 0), sc(num_vars + 1, 0);
  std::vector<char> unsat(num_clauses > 0 ? num_clauses : 1, 0);
  std::vector<char> unsat_var(num_vars + 1, 0);
  std::vector<char> repeated(num_vars + 1, 0);
  std::vector<int> last_clause(num_vars + 1, -1);
  for (int v = 1; v <= num_vars; v++)
    if (cur_soln[v] != 0 && cur_soln[v] != 1)
      return mismatch("cur_soln", v, 0, (int)cur_soln[v]);
  for (int c = 0; c < num_clauses; c++) {
    if (clause_weight[c] < 1) return mismatch("clause_weight", c, 1, clause_weight[c]);
    if (!live(c)) {
      // A deleted clause is left out of the recount, so its unsat entry stays 0 and finding it on
      // unsat_stack is reported later.
      if (sat_count[c] != 0) return mismatch("sat_count of deleted", c, 0, sat_count[c]);
      continue;
    }
    const lit_code* lits = clause_lits(c);
    int n = clause_length(c), count = 0, last_true = 0, true_xor = 0;
    bool repeats = false;
    for (int j = 0; j < n; j++) {
      int v = lit_var(lits[j]);
      // last_clause holds the last clause in which v was seen, so meeting c again means that v
      // repeats. The initial -1 matches no clause.
      if (last_clause[v] == c) repeated[v] = 1, repeats = true;
      last_clause[v] = c;
    }
    for (int j = 0; j < n; j++)
      if (true_literal(lits[j])) count++, last_true = lit_var(lits[j]), true_xor ^= last_true;
    if (count != sat_count[c]) return mismatch("sat_count", c, count, sat_count[c]);
    // A satisfied clause without a repeated variable keeps the XOR of its
    // true variables, which is the true one when there is one.
    if (count > 1 && !repeats && sat_var[c] != true_xor)
      return mismatch("sat_var as the XOR of the true variables", c, true_xor, sat_var[c]);
    int w = clause_weight[c];
    // Flipping the only true variable would break the clause, so it loses the weight; flipping a
    // variable of an unsatisfied clause gains it. A clause of weight 3 held by x2 alone gives x2
    // -3, and unsatisfied it gives +3 per literal. Two or more true literals change no score.
    if (count == 1) {
      if (sat_var[c] != last_true) return mismatch("sat_var", c, last_true, sat_var[c]);
      sc[last_true] -= w;
    } else if (count == 0) {
      unsat[c] = 1;
      for (int j = 0; j < n; j++) {
        app[lit_var(lits[j])]++;
        sc[lit_var(lits[j])] += w;
      }
    }
  }
  s = check_positioned_stack("unsat_stack", unsat_stack, unsat_stack_fill_pointer,
                             index_in_unsat_stack, unsat, (int)unsat.size());
  if (!s.empty()) return s;
  for (int v = 1; v <= num_vars; v++) {
    if (app[v] != unsat_app_count[v])
      return mismatch("unsat_app_count", v, app[v], unsat_app_count[v]);
    // A variable belongs on unsatvar_stack exactly when it occurs in an unsatisfied clause,
    // however often.
    unsat_var[v] = app[v] > 0;
  }
  s = check_positioned_stack("unsatvar_stack", unsatvar_stack,
                             unsatvar_stack_fill_pointer, index_in_unsatvar_stack,
                             unsat_var, num_vars + 1);
  if (!s.empty()) return s;
  std::vector<char> in_good(num_vars + 1, 0);
  for (int i = 0; i < goodvar_stack_fill_pointer; i++) {
    int v = goodvar_stack[i];
    if (v < 1 || v > num_vars || fix[v] == 1 || in_good[v])
      return mismatch("goodvar_stack", i, std::string("a distinct free variable"),
                      std::to_string(v));
    in_good[v] = 1;
    if (!stale_good_allowed && score[v] <= 0)
      return mismatch("score of candidate", v, 1, score[v]);
  }
  for (int v = 1; v <= num_vars; v++) {
    // Fixed variables may not be candidates, so both marks must be 0. The message packs the two
    // into one number: 1 is the stack mark, 2 conf_change, 3 both.
    if (fix[v] == 1) {
      if (already_in_goodvar_stack[v] != 0 || conf_change[v] != 0)
        return mismatch("marks of fixed variable", v, 0,
                        already_in_goodvar_stack[v] + 2 * conf_change[v]);
      // -100000 from init, 0 once a smoothing has rebuilt all scores.
      if (score[v] != -100000 && score[v] != 0)
        return mismatch("score of fixed", v, -100000, score[v]);
      continue;
    }
    if (!repeated[v] && sc[v] != score[v]) return mismatch("score", v, sc[v], score[v]);
    if (already_in_goodvar_stack[v] != in_good[v])
      return mismatch("already_in_goodvar_stack", v, (int)in_good[v],
                      (int)already_in_goodvar_stack[v]);
    if (conf_change[v] != 0 && conf_change[v] != 1)
      return mismatch("conf_change", v, 0, (int)conf_change[v]);
    // Positions of candidates are compared only while the ranking is on.
    if (ranking_on && in_good[v] && goodvar_stack[index_in_goodvar_stack[v]] != v)
      return mismatch("position of candidate", v, v,
                      goodvar_stack[index_in_goodvar_stack[v]]);
  }
  // Rankings come last: their keys are recomputed from score, which has been compared with the
  // recount by now, apart from repeated variables.
  return check_rankings();
}

namespace {

// Truth of a store clause under the prob walk's values, with the values of
// the fixed variables from unit propagation, with one variable optionally
// read flipped.
bool prob_satisfied(walk_state* s, int c, int flipped) {
  const lit_code* lits = clause_lits(c);
  for (int j = 0; j < clause_length(c); j++) {
    int v = lit_var(lits[j]);
    int value = fix[v] == 1 ? fixed_value[v] : prob_value(s, v);
    // Variables start at 1, so passing 0 for flipped reads the assignment as it is.
    if (v == flipped) value ^= 1;
    if (value == lit_sign(lits[j])) return true;
  }
  return false;
}

// What a clause counts in the break values: 1, or with weights by length
// LENGTH_WEIGHT_UNIT * L / 3 rounded (1 to 255) for a clause of L different
// literals.
int prob_clause_weight(walk_state* s, int c) {
  if (!prob_settings(s).weights_by_length) return 1;
  // The set drops repeated literals but keeps both signs of a variable: (x1 v x1 v -x2) counts as
  // length 2.
  std::set<std::pair<int, int>> lits;
  for (int j = 0; j < clause_length(c); j++)
    lits.insert({lit_var(clause_lits(c)[j]), lit_sign(clause_lits(c)[j])});
  long w = std::lround(LENGTH_WEIGHT_UNIT * (double)lits.size() / 3.0);
  return w < 1 ? 1 : w > 255 ? 255 : (int)w;
}

}  // namespace

std::string check_prob_state(walk_state* s) {
  std::vector<int> brk(num_vars + 1, 0);
  std::set<int> unsat;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    if (!prob_satisfied(s, c, 0)) {
      unsat.insert(c);
      continue;
    }
    // A flip of any variable but the one true literals belong to leaves
    // them true: only when a single variable holds all of them can its
    // flip break the clause.  So a clause costs its length, however long.
    int only = 0;
    bool several = false;
    // Stops at the second variable with a true literal, since then no single flip can break the
    // clause.
    for (int j = 0; j < clause_length(c) && !several; j++) {
      const int v = lit_var(clause_lits(c)[j]);
      int value = fix[v] == 1 ? fixed_value[v] : prob_value(s, v);
      if (value != lit_sign(clause_lits(c)[j])) continue;
      if (only == 0) only = v;
      else several = v != only;
    }
    // The clause is read again with the flip because one variable may stand in it with both signs.
    // (x1 v -x1 v x2) with x1 true and x2 false has x1 as its only true variable, yet stays
    // satisfied when x1 flips.
    if (!several && !prob_satisfied(s, c, only)) brk[only] += prob_clause_weight(s, c);
  }
  // Fixed variables may have collected a count above, but they are not compared.
  for (int v = 1; v <= num_vars; v++)
    if (fix[v] != 1 && brk[v] != prob_break(s, v))
      return "break of " + std::to_string(v) + ": " + std::to_string(prob_break(s, v)) +
             " kept, " + std::to_string(brk[v]) + " recounted";
  std::set<int> kept;
  for (int i = 0; i < prob_unsat_count(s); i++) kept.insert(prob_unsat_clause(s, i));
  // This has to precede the comparison of the sets, where a clause listed twice would not show.
  if ((int)kept.size() != prob_unsat_count(s)) return "a clause listed twice as unsatisfied";
  if (kept != unsat)
    return "unsatisfied clauses: " + std::to_string(kept.size()) + " kept, " +
           std::to_string(unsat.size()) + " recounted";
  if (prob_walk.unsat_count(s) != prob_unsat_count(s)) return "the walk's count is stale";
  return "";
}

std::string capture_stdout(void (*f)()) {
  // Text still buffered from before must reach the real output, or it would end up in the sink.
  fflush(stdout);
  int sink = memfd_create("stdout", 0);
  if (sink < 0) abort();
  // Keeps the real output open under another number while descriptor 1 points to the sink. The
  // redirection is at descriptor level, so direct writes to 1 are caught as well as stdio.
  int saved = dup(1);
  dup2(sink, 1);
  f();
  // What f left in the buffer has to go out before descriptor 1 is restored, or it would miss the
  // sink.
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string out;
  char buf[4096];
  ssize_t n;
  // The copy on descriptor 1 shares its offset with sink, so it stands at the end of what f wrote.
  lseek(sink, 0, SEEK_SET);
  while ((n = read(sink, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  close(sink);
  return out;
}
