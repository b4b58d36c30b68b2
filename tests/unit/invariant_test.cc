// Real searches with the whole state recounted after every flip and every
// weight update, and every choice and candidate-stack order compared with a
// plain reference: the straightforward scans of the selection and the
// top-down clean-up pass of the flip.  The ranked pick's guess at the next
// pick is checked against the runner-up of the same scan.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "formula/store.h"
#include "harness.h"
#include "planted.h"
#include "walks/cc/cc.h"
#include "walks/cc/ranking.h"
#include "walks/cc/state.h"
#include "walks/walk.h"
#include "walks/cc/tuning.h"

namespace {

bool better(int u, int best) {
  return score[u] > score[best] ||
         (score[u] == score[best] && time_stamp[u] < time_stamp[best]);
}

// The variable that the greedy or aspiration stage must return, or 0 when
// selection falls through to the random walk.
int reference_pick() {
  if (goodvar_stack_fill_pointer > 0) {
    int best = goodvar_stack[0];
    for (int i = 1; i < goodvar_stack_fill_pointer; i++)
      if (better(goodvar_stack[i], best)) best = goodvar_stack[i];
    return best;
  }
  int best = 0;
  for (int i = 0; i < unsatvar_stack_fill_pointer; i++) {
    int u = unsatvar_stack[i];
    if (score[u] <= ave_weight) continue;
    if (best == 0 || better(u, best)) best = u;
  }
  return best;
}

// The guess at the next pick that a ranked pick of v from the candidate
// stack leaves: the best of the other candidates; 0 when there is none, when
// nothing is ranked, or when the candidate stack was empty before the pick
// (the weight update of a random walk step may have filled it since).
int reference_guess(int v, bool greedy) {
  if (!greedy || !ranking_on || goodvar_stack_fill_pointer < 2) return 0;
  int best = 0;
  for (int i = 0; i < goodvar_stack_fill_pointer; i++) {
    int u = goodvar_stack[i];
    if (u != v && (best == 0 || better(u, best))) best = u;
  }
  return best;
}

// The candidate stack that the flip of v must leave, given the stack before
// it and the scores after it.
std::vector<int> reference_candidates(std::vector<int> stack, int v) {
  std::vector<char> in(num_vars + 1, 0);
  for (int i = (int)stack.size() - 1; i >= 0; i--) {
    if (score[stack[i]] <= 0) {
      stack[i] = stack.back();
      stack.pop_back();
    }
  }
  for (int u : stack) in[u] = 1;
  for (int u : reference_neighbors(v))
    if (score[u] > 0 && !in[u]) stack.push_back(u), in[u] = 1;
  return stack;
}

// The configuration marks after the flip of v: v's cleared, its
// neighbours' set, every other one as it was.
std::vector<int> reference_marks(int v) {
  std::vector<int> marks(num_vars + 1);
  for (int u = 0; u <= num_vars; u++) marks[u] = conf_change[u];
  marks[v] = 0;
  for (int u : reference_neighbors(v)) marks[u] = 1;
  return marks;
}

struct Totals {
  long flips = 0, updates = 0, smoothings = 0, solved = 0, switches = 0;
};

// Runs up to `tries` tries of at most `budget` flips each; returns the first
// disagreement, or "".
// The choice and the candidate stack are compared at every step, the full
// recount at every `every`-th.  With `perturb`, every perturb-th step starts
// with a weight update, and every other one of those with a smoothing, as
// if the search had called them there: scores then change while the
// candidate stack is full.
std::string checked_search(const std::string& text, unsigned seed, int tries,
                           int budget, Totals& totals, int every = 1, int perturb = 0) {
  prepare(text, seed);
  for (int t = 0; t < tries; t++) {
    set_clause_weighting();
    init();
    std::string s = check_invariants();
    if (!s.empty()) return "after init: " + s;
    for (step = 0; step < budget && unsat_stack_fill_pointer > 0; step++) {
      bool perturbed = perturb > 0 && step % perturb == 0;
      if (perturbed) {
        update_clause_weights();
        if (step % (2 * perturb) == 0) smooth_clause_weights();
      }
      int expected = reference_pick();
      // A random-walk step smooths when its update raises the average past
      // the threshold.
      bool smoothed = expected == 0 &&
                      delta_total_weight + unsat_stack_fill_pointer >= num_clauses &&
                      ave_weight + 1 > threshold;
      long long weight_before = 0;
      if (expected == 0)
        for (int c = 0; c < num_clauses; c++) weight_before += clause_weight[c];
      bool ranked_before = ranking_on;
      bool greedy = goodvar_stack_fill_pointer > 0;
      int v = pick_var();
      totals.switches += ranking_on != ranked_before;
      std::ostringstream where;
      where << "try " << t << " step " << step << ": ";
      if (expected != 0 && v != expected)
        return where.str() + "picked " + std::to_string(v) + ", expected " +
               std::to_string(expected);
      if (next_guess != reference_guess(v, greedy))
        return where.str() + "guessed " + std::to_string(next_guess) + ", expected " +
               std::to_string(reference_guess(v, greedy));
      if (expected == 0) {
        totals.updates++;
        totals.smoothings += smoothed;
        long long weight_after = 0;
        for (int c = 0; c < num_clauses; c++) weight_after += clause_weight[c];
        if (!smoothed && weight_after == weight_before)
          return where.str() + "the random walk raised no weight";
      }
      bool full = step % every == 0;
      s = full ? check_invariants(smoothed || perturbed) : "";
      if (!s.empty()) return where.str() + "after selection: " + s;
      if (v < 1 || v > num_vars || fix[v] == 1)
        return where.str() + "picked " + std::to_string(v);
      std::vector<int> before = stack_of(goodvar_stack, goodvar_stack_fill_pointer);
      std::vector<int> want_marks = reference_marks(v);
      flip(v);
      std::vector<int> want = reference_candidates(before, v);
      for (int u = 1; u <= num_vars; u++)
        if (conf_change[u] != want_marks[u])
          return where.str() + "conf_change of " + std::to_string(u) + " is " +
                 std::to_string(conf_change[u]);
      time_stamp[v] = step;
      totals.flips++;
      s = full ? check_invariants() : "";
      if (!s.empty()) return where.str() + "after flip: " + s;
      if (stack_of(goodvar_stack, goodvar_stack_fill_pointer) != want)
        return where.str() + "candidate stack order differs";
    }
    if (unsat_stack_fill_pointer == 0) {
      totals.solved++;
      return "";
    }
  }
  return "";
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The plain scans, and the rankings read at every step whatever the stack
// size, must make the same run.
struct Mode {
  const char* name;
  int ranking, scan_limit;
  RankingSwitch bounds;
  int neighbor_walk = -1;
};

// For the test names and failure messages.
void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

const RankingSwitch kDefaultSwitch = RANKING_DEFAULTS.bounds;
// Rankings switched on and off many times within a try, even on the small
// instances.
const RankingSwitch kFlapping = {0, 6, 10, 3, 5};

class Invariants : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    ranking_tuning = {GetParam().ranking, GetParam().scan_limit, GetParam().bounds};
    neighbor_walk_mode = GetParam().neighbor_walk;
  }
  void TearDown() override {
    ranking_tuning = RANKING_DEFAULTS;
    neighbor_walk_mode = -1;
  }
};

INSTANTIATE_TEST_SUITE_P(Modes, Invariants,
                         ::testing::Values(Mode{"plain", 0, 0, kDefaultSwitch},
                                           Mode{"default", -1, 48, kDefaultSwitch},
                                           Mode{"ranked", 1, 0, kDefaultSwitch},
                                           Mode{"ranked_above_4", 1, 4, kDefaultSwitch},
                                           Mode{"switching", -1, 2, kFlapping},
                                           Mode{"ranked_walk", 1, 0, kDefaultSwitch, 1},
                                           Mode{"switching_walk", -1, 2, kFlapping, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Scales the work: INVARIANT_SCALE=20 checks about twenty times more flips.
int scale() {
  const char* s = getenv("INVARIANT_SCALE");
  return s && atoi(s) > 0 ? atoi(s) : 1;
}

TEST_P(Invariants, GeneratedInstances) {
  Totals totals;
  struct Gen {
    int vars, clauses, k, units, chains;
  };
  // Near the threshold so that weighting and smoothing both get busy;
  // repeated variables and units come from the smaller cases.
  const Gen gens[] = {{40, 170, 3, 0, 0},  {60, 256, 3, 3, 2},
                      {120, 504, 3, 0, 0}, {30, 600, 5, 2, 1},
                      {200, 840, 3, 8, 4}, {12, 60, 3, 1, 1}};
  for (const Gen& g : gens) {
    for (unsigned seed = 1; seed <= 3; seed++) {
      PlantedOptions o;
      o.vars = g.vars, o.clauses = g.clauses, o.k = g.k, o.seed = seed;
      o.units = g.units, o.chains = g.chains;
      std::string text = planted_cnf(o);
      EXPECT_EQ(checked_search(text, seed, 3, 4000 * scale(), totals), "")
          << g.vars << " vars, seed " << seed;
    }
  }
  printf("checked %ld flips, %ld weight updates, %ld smoothings, %ld solved\n",
         totals.flips, totals.updates, totals.smoothings, totals.solved);
}

// n + 1 pigeons in n holes: no model, so the search runs its whole budget
// and the weights climb through many smoothings, with both parameter sets.
std::string pigeonhole(int holes) {
  int pigeons = holes + 1;
  auto var = [&](int p, int h) { return p * holes + h + 1; };
  std::ostringstream s;
  int clauses = pigeons + holes * pigeons * (pigeons - 1) / 2;
  s << "p cnf " << pigeons * holes << " " << clauses << "\n";
  for (int p = 0; p < pigeons; p++) {
    for (int h = 0; h < holes; h++) s << var(p, h) << " ";
    s << "0\n";
  }
  for (int h = 0; h < holes; h++)
    for (int p = 0; p < pigeons; p++)
      for (int q = p + 1; q < pigeons; q++)
        s << -var(p, h) << " " << -var(q, h) << " 0\n";
  return s.str();
}

TEST_P(Invariants, UnsatisfiableInstancesThroughSmoothing) {
  Totals totals;
  // A satisfiable part with units, made unsatisfiable by all eight clauses
  // over three of its variables.
  PlantedOptions o;
  o.vars = 30, o.clauses = 90, o.seed = 9;
  std::string text = planted_cnf(o);
  size_t header_end = text.find('\n');
  int vars, clauses;
  sscanf(text.c_str(), "p cnf %d %d", &vars, &clauses);
  std::string octet;
  for (int m = 0; m < 8; m++)
    for (int b = 0; b < 3; b++)
      octet += std::to_string((m >> b & 1) ? 4 + b : -(4 + b)) + (b == 2 ? " 0\n" : " ");
  std::string blocked = "p cnf " + std::to_string(vars) + " " +
                        std::to_string(clauses + 8) + "\n" + octet +
                        text.substr(header_end + 1);
  for (const std::string& t : {pigeonhole(3), pigeonhole(5), blocked})
    for (unsigned seed = 1; seed <= 2; seed++)
      EXPECT_EQ(checked_search(t, seed, 3, 10000 * scale(), totals), "")
          << "seed " << seed;
  printf("checked %ld flips, %ld weight updates, %ld smoothings, %ld solved\n",
         totals.flips, totals.updates, totals.smoothings, totals.solved);
  EXPECT_EQ(totals.solved, 0);
  if (ranking_tuning.bounds.min_vars == 0) {
    EXPECT_GT(totals.switches, 100) << "the rankings hardly switched";
  }
  EXPECT_GT(totals.smoothings, 20) << "smoothing was hardly exercised";
}

// Big enough for the rankings to switch on by themselves, with stacks of
// thousands of entries after the random start.
TEST_P(Invariants, LargeInstanceChoices) {
  Totals totals;
  PlantedOptions o;
  o.vars = 6000, o.clauses = 25800, o.units = 20, o.chains = 10;
  for (unsigned seed = 1; seed <= 2; seed++) {
    o.seed = seed;
    EXPECT_EQ(checked_search(planted_cnf(o), seed, 1, 20000 * scale(), totals, 500), "")
        << "seed " << seed;
  }
  printf("checked %ld flips, %ld weight updates, %ld smoothings, %ld solved\n",
         totals.flips, totals.updates, totals.smoothings, totals.solved);
}

// The weight update and the smoothing at arbitrary steps, with candidates
// in the stack whose scores they change.
TEST_P(Invariants, WeightChangesAtAnyStep) {
  Totals totals;
  PlantedOptions o;
  o.vars = 150, o.clauses = 630;
  for (unsigned seed = 1; seed <= 2; seed++) {
    o.seed = seed;
    EXPECT_EQ(checked_search(planted_cnf(o), seed, 2, 3000 * scale(), totals, 1, 7), "")
        << "seed " << seed;
  }
  // A formula above ratio 15 smooths towards the average, not only down.
  o.vars = 30, o.clauses = 600, o.k = 5, o.seed = 4;
  EXPECT_EQ(checked_search(planted_cnf(o), 4, 2, 3000 * scale(), totals, 1, 7), "");
}

TEST_P(Invariants, RealInstances) {
  Totals totals;
  for (const char* name : {"uf250-01.cnf", "par8-2.cnf", "aim-50-2_0-yes1-1.cnf",
                           "qg3-08.cnf", "jnh1.cnf"}) {
    std::string path = std::string(TEST_DATA_DIR) + "/real/" + name;
    std::string text = file_text(path);
    ASSERT_FALSE(text.empty()) << path;
    for (unsigned seed = 1; seed <= 2; seed++)
      EXPECT_EQ(checked_search(text, seed, 2, 600 * scale(), totals), "")
          << name << " seed " << seed;
  }
  printf("checked %ld flips, %ld weight updates, %ld smoothings, %ld solved\n",
         totals.flips, totals.updates, totals.smoothings, totals.solved);
}

}  // namespace
