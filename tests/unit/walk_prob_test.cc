// The prob walk in-process: its incremental state recounted from the store
// after every flip and every restart, the frequencies of its weighted choice
// against f(break), the weighting it picks by clause length, the restarts'
// sequence, cache and drawn settings, and its models checked by the tests'
// own reader against the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dimacs_check.h"
#include "formula/check.h"
#include "formula/store.h"
#include "harness.h"
#include "planted.h"
#include "walks/cc/state.h"
#include "walks/prob/tuning.h"
#include "walks/prob/walk_prob.h"
#include "walks/walk.h"

namespace {

// The instance under test, with the settings of the RestartSetup in force,
// and the step of its try, as the driver keeps it.
walk_state* P;
const char* settings_in_force = "";
int step;

// The walk's instance, build and seed, as the driver makes them after
// propagation.
void setup_prob(unsigned seed) {
  if (P) prob_walk.destroy(P);
  P = prob_walk.create(settings_in_force);
  prob_walk.build(P);
  prob_walk.seed(P, seed);
}

// One search call of the driver.
void search_to(int limit, bool track_fewest) {
  step = prob_walk.search(P, step, limit, track_fewest);
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The restarts' tunables and the walk's settings for the length of a test.
struct RestartSetup {
  ProbRestartTuning saved = prob_restart_tuning;
  RestartSetup(const char* settings, const ProbRestartTuning& tuning) {
    prob_restart_tuning = tuning;
    EXPECT_TRUE(prob_walk.takes(settings)) << settings;
    settings_in_force = settings;
  }
  ~RestartSetup() {
    prob_restart_tuning = saved;
    settings_in_force = "";
  }
};

// Restarts every few flips, with every setting drawn often.
constexpr ProbRestartTuning OFTEN = {7, 3, 30, 30, 0.5, 2.5, 50, 50};

// Tries of single steps, the state recounted after each.  Returns "" or the
// first disagreement.
std::string checked_walk(const std::string& text, unsigned seed, int tries, int flips) {
  prepare(text, seed);
  setup_prob(seed);
  for (int t = 0; t < tries; t++) {
    prob_walk.start_try(P);
    step = 0;
    std::string e = check_prob_state(P);
    if (!e.empty()) return "after init of try " + std::to_string(t) + ": " + e;
    while (step < flips && prob_unsat_count(P) > 0) {
      int before = step;
      search_to(step + 1, (step & 1) != 0);
      // One flip, or none when a restart lands on a model.
      if (step != before + 1 && !(step == before && prob_unsat_count(P) == 0))
        return "a call for one flip made " + std::to_string(step - before);
      e = check_prob_state(P);
      if (!e.empty()) return "try " + std::to_string(t) + " step " + std::to_string(step) + ": " + e;
    }
  }
  return "";
}

TEST(ProbWalk, StateMatchesRecountAfterEveryFlip) {
  struct Case {
    const char* name;
    std::string text;
    int flips = 400;  // per try
  };
  PlantedOptions p3{60, 250, 3, 7};
  PlantedOptions p4{40, 380, 4, 5};
  PlantedOptions p5{40, 800, 5, 3};
  PlantedOptions p7{30, 1500, 7, 9};
  PlantedOptions units{80, 300, 3, 11, 6, 4};
  // Clauses of more than 15 literals take the wide clause words: planted
  // 3-SAT with two 20-literal clauses added, the second with every sign of
  // the first turned.
  PlantedOptions p3small{40, 160, 3, 13};
  std::string wide = planted_cnf(p3small);
  wide.replace(0, wide.find('\n'), "p cnf 40 162");
  for (int sign : {1, -1}) {
    for (int v = 1; v <= 20; v++) wide += std::to_string(v % 3 ? sign * v : -sign * v) + " ";
    wide += "0\n";
  }
  // A clause of 200 literals, whose weight by length is past the largest.
  std::string longest = planted_cnf(PlantedOptions{200, 700, 3, 17});
  longest.replace(0, longest.find('\n'), "p cnf 200 701");
  for (int v = 1; v <= 200; v++) longest += std::to_string(v % 7 ? v : -v) + " ";
  longest += "0\n";
  std::vector<Case> cases = {
      {"3-SAT with clauses of 20 literals", wide},
      // The recount reads a clause once per variable: fewer flips.
      {"3-SAT with a clause of 200 literals", longest, 40},
      {"planted 3-SAT", planted_cnf(p3)},
      {"planted 4-SAT", planted_cnf(p4)},
      {"planted 5-SAT", planted_cnf(p5)},
      {"planted 7-SAT", planted_cnf(p7)},
      {"planted with units and chains", planted_cnf(units)},
      // Repeated literals, tautologies, and a unit that shortens clauses.
      {"repeats and tautologies",
       "p cnf 6 9\n1 1 2 0\n-1 -1 -2 3 0\n1 -1 4 0\n2 -2 0\n-3 4 4 4 0\n"
       "-4 5 -5 6 0\n3 5 6 0\n-6 -5 1 0\n6 0\n"},
  };
  for (const char* name : {"uf250-01.cnf", "aim-50-2_0-yes1-1.cnf", "jnh1.cnf"})
    cases.push_back({name, file_text(std::string(TEST_DATA_DIR) + "/real/" + name)});
  // As built (no restart within these flips), then with restarts every few
  // flips on every formula: the recount follows each restart too.
  for (bool often : {false, true}) {
    RestartSetup setup(often ? "restarts" : "", often ? OFTEN : PROB_RESTART_DEFAULTS);
    int restarts = 0;
    for (const Case& c : cases) {
      ASSERT_FALSE(c.text.empty()) << c.name;
      for (unsigned seed : {1u, 2u}) {
        EXPECT_EQ(checked_walk(c.text, seed, 3, c.flips), "")
            << c.name << " seed " << seed << (often ? " restarting" : "");
        restarts += prob_restarts_made(P);
      }
    }
    if (often) {
      EXPECT_GT(restarts, 100);
    }
  }
}

// A long clause that starts with every literal true and loses them one by
// one: the clause word's count must hold the clause's whole length, at the
// edge between the narrow words (up to 15 literals) and the wide ones.
// The clause is (x1 v ... v x(L-1) v x(L+1)), the XOR of whose variables is
// odd for L = 15 and 16, so that a count that overflowed into it would
// name another variable; the pairs (-a v -b) of its variables push all but
// one of them false.
// Instances built on one state of the store share one formula, whatever
// their settings, and each keeps the course of an instance of its own; one
// built after the store changed reads the new formula.
TEST(ProbWalk, InstancesShareTheFormulaOfTheStore) {
  std::string first = planted_cnf(PlantedOptions{60, 250, 3, 7});
  std::string other = planted_cnf(PlantedOptions{70, 290, 3, 8});
  auto course = [](walk_state* s, unsigned seed) {
    prob_walk.seed(s, seed);
    prob_walk.start_try(s);
    prob_walk.search(s, 0, 300, false);
    std::string values;
    for (int v = 1; v <= num_vars; v++) values += (char)('0' + prob_value(s, v));
    return values;
  };
  ASSERT_TRUE(load_cnf(first));
  walk_state* alone = prob_walk.create("norestarts");
  prob_walk.build(alone);
  const std::string want = course(alone, 5);
  prob_walk.destroy(alone);

  ASSERT_TRUE(load_cnf(first));
  walk_state* a = prob_walk.create("restarts");
  walk_state* b = prob_walk.create("norestarts");
  prob_walk.build(a);
  prob_walk.build(b);
  EXPECT_EQ(prob_formula_of(a), prob_formula_of(b));
  EXPECT_EQ(course(b, 5), want);
  EXPECT_EQ(check_prob_state(b), "");

  ASSERT_TRUE(load_cnf(other));
  walk_state* c = prob_walk.create("norestarts");
  prob_walk.build(c);
  EXPECT_EQ(num_vars, 70);
  course(c, 5);
  EXPECT_EQ(check_prob_state(c), "");
  for (walk_state* s : {a, b, c}) prob_walk.destroy(s);
}

TEST(ProbWalk, LongClauseAllTrueLosesItsLiterals) {
  for (int length : {15, 16, 17}) {
    std::vector<int> vars;
    for (int v = 1; v < length; v++) vars.push_back(v);
    vars.push_back(length + 1);
    std::string text, clause;
    int clauses = 1;
    for (int v : vars) clause += std::to_string(v) + " ";
    text += clause + "0\n";
    for (size_t a = 0; a < vars.size(); a++)
      for (size_t b = a + 1; b < vars.size(); b++, clauses++)
        text += "-" + std::to_string(vars[a]) + " -" + std::to_string(vars[b]) + " 0\n";
    text = "p cnf " + std::to_string(length + 1) + " " + std::to_string(clauses) + "\n" + text;
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("length " + std::to_string(length) + " seed " + std::to_string(seed));
      prepare(text, seed);
      setup_prob(seed);
      std::vector<int> values(num_vars + 1, 1);
      prob_assign(P, values.data());
      ASSERT_EQ(check_prob_state(P), "");
      step = 0;
      while (prob_unsat_count(P) > 0 && step < 1000) {
        search_to(step + 1, false);
        ASSERT_EQ(check_prob_state(P), "") << "after step " << step;
      }
      EXPECT_EQ(prob_unsat_count(P), 0);
    }
  }
}

// A repeated literal counts once: with x true and y false, (x x y) depends on
// x alone, and the tautology (x -x) never depends on anything.
TEST(ProbWalk, RepeatedLiteralsAndTautologiesInBreakValues) {
  prepare("p cnf 3 3\n1 1 2 0\n1 -1 3 0\n-2 -2 -3 0\n", 1);
  setup_prob(1);
  int values[4] = {0, 1, 0, 1};
  prob_assign(P, values);
  EXPECT_EQ(prob_break(P, 1), 1);
  EXPECT_EQ(prob_break(P, 2), 1);  // -2 alone holds the third clause
  EXPECT_EQ(prob_break(P, 3), 0);
  EXPECT_EQ(prob_unsat_count(P), 0);
  EXPECT_EQ(check_prob_state(P), "");
}

// Which f the setup chooses by the clause lengths of the live formula.
TEST(ProbWalk, WeightingByClauseLength) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"p cnf 3 1\n1 2 0\n", "poly eps=0.9 cb=2.06"},
      {"p cnf 3 1\n1 2 3 0\n", "poly eps=0.9 cb=2.06"},
      {"p cnf 4 1\n1 2 3 4 0\n", "exp cb=3.00"},
      {"p cnf 5 1\n1 2 3 4 5 0\n", "exp cb=3.70"},
      {"p cnf 6 1\n1 2 3 4 5 6 0\n", "exp cb=4.55"},
      {"p cnf 7 1\n1 2 3 4 5 6 7 0\n", "exp cb=5.40"},
      {"p cnf 9 1\n1 2 3 4 5 6 7 8 9 0\n", "exp cb=5.40"},
      {"p cnf 5 2\n1 2 3 0\n1 2 3 4 5 0\n", "poly eps=0.9 cb=2.06"},
      // A repeated literal does not lengthen a clause.
      {"p cnf 5 2\n1 2 3 4 5 0\n-1 -2 -3 -4 -4 -4 -5 0\n", "exp cb=3.70"},
  };
  for (const Case& c : cases) {
    prepare(c.text, 1);
    setup_prob(1);
    EXPECT_STREQ(prob_describe(P), c.expected) << c.text;
  }
}

// Over many draws from one unsatisfied clause, each variable's frequency
// matches f(break) normalised over the clause.
TEST(ProbWalk, ChoiceFollowsBreakDistribution) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<int> clause_vars;  // of the only unsatisfied clause
    std::vector<int> breaks;
    bool poly;
    double cb;
  };
  const Case cases[] = {
      {"3-SAT",
       "p cnf 6 5\n1 2 3 0\n-2 4 5 0\n-3 4 5 0\n-3 4 6 0\n-3 5 6 0\n",
       {1, 2, 3}, {0, 1, 3}, true, 2.06},
      {"5-SAT",
       "p cnf 10 5\n1 2 3 4 5 0\n-2 6 7 8 9 0\n-3 6 7 8 9 0\n-3 6 7 8 10 0\n"
       "-5 6 7 8 10 0\n",
       {1, 2, 3, 4, 5}, {0, 1, 2, 0, 1}, false, 3.7},
  };
  for (const Case& c : cases) {
    prepare(c.text, 5);
    setup_prob(5);
    std::vector<int> values(num_vars + 1, 0);
    prob_assign(P, values.data());
    ASSERT_EQ(prob_unsat_count(P), 1) << c.name;
    std::vector<double> f;
    double sum = 0;
    for (size_t i = 0; i < c.clause_vars.size(); i++) {
      ASSERT_EQ(prob_break(P, c.clause_vars[i]), c.breaks[i]) << c.name;
      double b = c.breaks[i];
      f.push_back(c.poly ? std::pow(0.9 + b, -c.cb) : std::pow(c.cb, -b));
      sum += f.back();
    }
    const int draws = 200000;
    std::vector<int> hits(num_vars + 1, 0);
    for (int d = 0; d < draws; d++) hits[prob_choose(P, 0)]++;
    int total = 0;
    for (size_t i = 0; i < c.clause_vars.size(); i++) {
      int v = c.clause_vars[i];
      total += hits[v];
      // The standard deviation of each frequency is below 0.0012.
      EXPECT_NEAR((double)hits[v] / draws, f[i] / sum, 0.01) << c.name << " variable " << v;
    }
    EXPECT_EQ(total, draws) << c.name << ": a draw outside the clause";
  }
}

// Models of whole searches, fixed variables included, checked against the
// text by the tests' own reader; the same seed gives the same model.  The
// random formulas and the structured files, as built and with restarts
// forced every thousand flips and more.
TEST(ProbWalk, SolvesAndRepeats) {
  std::vector<std::string> texts = {
      planted_cnf(PlantedOptions{200, 840, 3, 1}),
      planted_cnf(PlantedOptions{60, 1200, 5, 2}),
      planted_cnf(PlantedOptions{40, 2400, 7, 3}),
      planted_cnf(PlantedOptions{150, 600, 3, 4, 10, 8}),
  };
  for (const char* name : {"uf250-01.cnf", "aim-50-2_0-yes1-1.cnf", "ais8.cnf", "jnh1.cnf",
                           "par8-2.cnf", "qg3-08.cnf", "bw_large.a.cnf"})
    texts.push_back(file_text(std::string(TEST_DATA_DIR) + "/real/" + name));
  ProbRestartTuning soon = PROB_RESTART_DEFAULTS;
  soon.base_flips = 1000;
  for (bool restarts : {false, true}) {
    RestartSetup setup(restarts ? "restarts" : "", restarts ? soon : PROB_RESTART_DEFAULTS);
    for (const std::string& text : texts) {
      SCOPED_TRACE(text.substr(0, 60) + (restarts ? " restarting" : ""));
      Cnf cnf;
      std::string error;
      ASSERT_TRUE(parse_cnf(text, cnf, error)) << error;
      std::vector<int> first;
      for (int run = 0; run < 2; run++) {
        prepare(text, 9);
        setup_prob(9);
        for (int t = 0; t < 5; t++) {
          prob_walk.start_try(P);
          step = 0;
          search_to(2000000, false);
          if (prob_walk.unsat_count(P) == 0) break;
        }
        ASSERT_EQ(prob_walk.unsat_count(P), 0);
        EXPECT_EQ(verify_sol(prob_walk.model(P)), 1);
        std::vector<int> model(cnf.vars + 1);
        for (int v = 1; v <= cnf.vars; v++) model[v] = prob_walk.model(P)[v];
        for (const auto& clause : cnf.clauses) {
          bool sat = std::any_of(clause.begin(), clause.end(), [&](int lit) {
            return model[std::abs(lit)] == (lit > 0 ? 1 : 0);
          });
          ASSERT_TRUE(sat) << "a clause of the text is false";
        }
        if (run == 0) first = model;
        else EXPECT_EQ(model, first) << "another model for the same seed";
      }
    }
  }
}

// --- restarts ------------------------------------------------------------------

// No model: the eight clauses over x1..x3, beside a part of mixed lengths.
// No try ends early, and the walk restarts on it by its shape.
const char* const NO_MODEL_MIXED =
    "p cnf 8 13\n1 2 3 0\n1 2 -3 0\n1 -2 3 0\n1 -2 -3 0\n-1 2 3 0\n-1 2 -3 0\n"
    "-1 -2 3 0\n-1 -2 -3 0\n4 5 0\n-4 6 7 0\n-5 -6 8 0\n-7 -8 4 5 0\n6 -8 0\n";

// The same with the other part of 3-literal clauses: one clause length.
const char* const NO_MODEL_UNIFORM =
    "p cnf 8 13\n1 2 3 0\n1 2 -3 0\n1 -2 3 0\n1 -2 -3 0\n-1 2 3 0\n-1 2 -3 0\n"
    "-1 -2 3 0\n-1 -2 -3 0\n4 5 6 0\n-4 6 7 0\n-5 -6 8 0\n-7 -8 4 0\n6 -8 5 0\n";

// Planted 3-SAT with those eight clauses on three more variables: no model,
// and enough clauses for the cache and the pick to matter.
std::string no_model_large() {
  std::string text = planted_cnf(PlantedOptions{80, 330, 3, 21});
  text.replace(0, text.find('\n'), "p cnf 83 338");
  for (int m = 0; m < 8; m++)
    text += std::to_string(m & 1 ? -81 : 81) + " " + std::to_string(m & 2 ? -82 : 82) + " " +
            std::to_string(m & 4 ? -83 : 83) + " 0\n";
  return text;
}

// Unsatisfied clauses of the store under these values (entry v for v in
// 1..num_vars), the fixed variables at their fixed values.
int unsat_under(const std::vector<int>& values) {
  int count = 0;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    bool sat = false;
    for (int j = 0; j < clause_length(c) && !sat; j++) {
      int v = lit_var(clause_lits(c)[j]);
      sat = (fix[v] == 1 ? fixed_value[v] : values[v]) == lit_sign(clause_lits(c)[j]);
    }
    count += !sat;
  }
  return count;
}

TEST(ProbRestarts, MadeOnFormulasThatAreNotUniformRandom) {
  struct Case {
    const char* name;
    std::string text;
    const char* settings;
    bool restarting;
  };
  const std::string uf250 = file_text(std::string(TEST_DATA_DIR) + "/real/uf250-01.cnf");
  const Case cases[] = {
      {"uf250, 3-SAT at the threshold", uf250, "", false},
      {"uf250 with restarts asked for", uf250, "restarts", true},
      {"5-SAT at 21", planted_cnf(PlantedOptions{60, 1260, 5, 1}), "", false},
      {"7-SAT at 20, far below its threshold", planted_cnf(PlantedOptions{30, 600, 7, 1}), "",
       true},
      {"aim-50-2_0, 3-SAT at 2.0",
       file_text(std::string(TEST_DATA_DIR) + "/real/aim-50-2_0-yes1-1.cnf"), "", true},
      {"mixed lengths", NO_MODEL_MIXED, "", true},
      {"mixed lengths, norestarts", NO_MODEL_MIXED, "norestarts", false},
  };
  for (const Case& c : cases) {
    RestartSetup setup(c.settings, PROB_RESTART_DEFAULTS);
    prepare(c.text, 1);
    setup_prob(1);
    EXPECT_EQ(prob_restarting(P), c.restarting) << c.name;
  }
  for (const char* bad : {"restart", "norestarts,", "restarts,norestarts", "base=10", "Restarts"})
    EXPECT_FALSE(prob_walk.takes(bad)) << bad;
}

// Restarts at base_flips times the partial sums of 1, 1, 2, 1, 1, 2, 4, 1,
// ..., counted in the steps of each try.
// Each try begins with the walk's own settings, whatever the last segment
// of the try before it drew.
TEST(ProbRestarts, FollowTheLubySequenceInEachTry) {
  const ProbRestartTuning tuning = {3, 4, 30, 30, 1.5, 2.0, 100, 100};
  RestartSetup setup("", tuning);
  prepare(NO_MODEL_MIXED, 1);
  setup_prob(1);
  ASSERT_TRUE(prob_restarting(P));
  const int luby[] = {1, 1, 2, 1, 1, 2, 4, 1, 1, 2, 1, 1, 2, 4, 8, 1};
  std::vector<int> expected;
  int at = 0;
  for (int term : luby) expected.push_back(at += 3 * term);
  for (int t = 0; t < 2; t++) {
    prob_walk.start_try(P);
    step = 0;
    EXPECT_EQ(prob_settings(P).cb, 2.06);
    EXPECT_FALSE(prob_settings(P).oldest);
    EXPECT_FALSE(prob_settings(P).weights_by_length);
    std::vector<int> seen;
    while (step <= expected.back()) {
      int before = step, made = prob_restarts_made(P);
      search_to(step + 1, false);
      ASSERT_EQ(step, before + 1);
      if (prob_restarts_made(P) != made) seen.push_back(before);
    }
    EXPECT_EQ(seen, expected) << "try " << t;
    EXPECT_TRUE(prob_settings(P).oldest);
    EXPECT_TRUE(prob_settings(P).weights_by_length);
  }
}

// The driver's chunks are bounded by work (search_work): a restart counts
// what its rebuild reads, at least the formula's literals, so that a chunk
// ends at it, and a chunk's bound holds however many restarts its flips
// would pass.  With a bound of one unit every call makes one flip or one
// restart; and chunks of any bound make the course of one search.
TEST(ProbRestarts, AChunkEndsAtARestart) {
  const ProbRestartTuning tuning = {3, 4, 30, 30, 1.5, 2.0, 50, 50};
  RestartSetup setup("restarts", tuning);
  for (const std::string& formula : {std::string(NO_MODEL_MIXED), no_model_large()}) {
    SCOPED_TRACE(formula.substr(0, 30));
    prepare(formula, 3);
    long long literals = 0;
    for (int c = 0; c < num_clauses; c++) literals += clause_length(c);
    const int flips = 600;
    walk_state* whole = prob_walk.create("restarts");
    prob_walk.build(whole);
    prob_walk.seed(whole, 3);
    prob_walk.start_try(whole);
    ASSERT_EQ(prob_walk.search(whole, 0, flips, false), flips);

    setup_prob(3);
    ASSERT_TRUE(prob_restarting(P));
    prob_walk.start_try(P);
    step = 0;
    int restarts = 0;
    while (step < flips) {
      int before = step, made = prob_restarts_made(P);
      long long work = 1;
      step = prob_walk.search_work(P, step, flips, false, &work);
      if (prob_restarts_made(P) == made) {
        ASSERT_EQ(step, before + 1);
      } else {
        ASSERT_EQ(prob_restarts_made(P), made + 1) << "at step " << before;
        ASSERT_EQ(step, before) << "a flip after the restart at step " << before;
        ASSERT_GE(work, literals);
        restarts++;
      }
    }
    EXPECT_GT(restarts, 20);
    EXPECT_EQ(prob_restarts_made(P), prob_restarts_made(whole));
    EXPECT_EQ(prob_unsat_count(P), prob_unsat_count(whole));
    for (int v = 1; v <= num_vars; v++) ASSERT_EQ(prob_value(P, v), prob_value(whole, v)) << v;
    prob_walk.destroy(whole);
  }
}

// An entry is taken when there is room or in place of the worst when it is
// strictly better; equal and worse ones are turned away.
TEST(ProbRestarts, CacheTakesBetterAssignmentsNeverWorse) {
  ProbRestartTuning tuning = PROB_RESTART_DEFAULTS;
  tuning.cache_size = 3;
  RestartSetup setup("", tuning);
  prepare(NO_MODEL_MIXED, 1);
  setup_prob(1);
  ASSERT_TRUE(prob_restarting(P));
  struct Offer {
    int count;
    int tag;                       // written into x4..x8
    std::vector<int> counts, tags;  // the cache after it
  };
  const Offer offers[] = {
      {5, 1, {5}, {1}},
      {7, 2, {5, 7}, {1, 2}},
      {3, 3, {3, 5, 7}, {3, 1, 2}},
      {7, 4, {3, 5, 7}, {3, 1, 2}},   // as bad as the worst
      {9, 5, {3, 5, 7}, {3, 1, 2}},   // worse
      {4, 6, {3, 4, 5}, {3, 6, 1}},   // the worst goes
      {3, 7, {3, 3, 4}, {3, 7, 6}},   // after the one as good
      {3, 8, {3, 3, 3}, {3, 7, 8}},
      {3, 9, {3, 3, 3}, {3, 7, 8}},
      {2, 10, {2, 3, 3}, {10, 3, 7}},
  };
  for (const Offer& o : offers) {
    std::vector<int> values(num_vars + 1, 0);
    for (int b = 0; b < 5; b++) values[4 + b] = (o.tag >> b) & 1;
    prob_offer(P, values.data(), o.count);
    std::vector<int> counts, tags;
    for (int i = 0; i < prob_cache_used(P); i++) {
      counts.push_back(prob_cache_unsat(P, i));
      int tag = 0;
      for (int b = 0; b < 5; b++) tag |= prob_cache_value(P, i, 4 + b) << b;
      tags.push_back(tag);
    }
    EXPECT_EQ(counts, o.counts) << "after offering " << o.count;
    EXPECT_EQ(tags, o.tags) << "after offering " << o.count;
  }
}

// In a run: after every step, each entry's count is what its assignment
// leaves unsatisfied, the entries are in order, and the i-th best never gets
// worse.
TEST(ProbRestarts, CacheHoldsTheBestAssignmentsOfTheRun) {
  // Segments of 100 to 1600 flips on 83 variables: the trail runs full
  // both with the best early and late in it.
  ProbRestartTuning tuning = OFTEN;
  tuning.base_flips = 100;
  tuning.cache_size = 4;
  RestartSetup setup("restarts", tuning);
  const std::string text = no_model_large();
  for (unsigned seed : {1u, 2u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    prepare(text, seed);
    setup_prob(seed);
    std::vector<int> best;
    for (int t = 0; t < 2; t++) {
      prob_walk.start_try(P);
      step = 0;
      while (step < 6000) {
        search_to(step + 1, false);
        std::vector<int> counts;
        for (int i = 0; i < prob_cache_used(P); i++) {
          std::vector<int> values(num_vars + 1);
          for (int v = 1; v <= num_vars; v++) values[v] = prob_cache_value(P, i, v);
          ASSERT_EQ(prob_cache_unsat(P, i), unsat_under(values)) << "entry " << i << " step " << step;
          counts.push_back(prob_cache_unsat(P, i));
        }
        ASSERT_TRUE(std::is_sorted(counts.begin(), counts.end()));
        ASSERT_GE(counts.size(), best.size());
        for (size_t i = 0; i < best.size(); i++) ASSERT_LE(counts[i], best[i]) << "entry " << i;
        best = counts;
      }
    }
    EXPECT_EQ((int)best.size(), 4);
    EXPECT_GT(prob_restarts_made(P), 10);
  }
}

// A try from a given assignment (the parallel mode's shared starts) begins
// as a drawn one does: the walk's own settings, the first interval, the
// fewest of its own start, and the last try's last segment offered to the
// cache with its true count.
TEST(ProbRestarts, ATryFromAGivenAssignmentStartsAsADrawnOne) {
  ProbRestartTuning tuning = OFTEN;
  tuning.base_flips = 100;
  tuning.cache_size = 4;
  RestartSetup setup("restarts", tuning);
  prepare(no_model_large(), 5);
  setup_prob(5);
  prob_walk.start_try(P);
  step = 0;
  search_to(5000, false);
  ASSERT_GT(prob_restarts_made(P), 10);
  std::vector<int> values(num_vars + 1, 0);
  std::vector<unsigned char> bytes(num_vars + 1, 0);
  for (int v = 1; v <= num_vars; v++) bytes[v] = (unsigned char)(values[v] = v % 3 == 0);
  const int start = unsat_under(values);
  ASSERT_GT(start, 5);
  prob_walk.start_try_from(P, bytes.data());
  step = 0;
  EXPECT_EQ(prob_unsat_count(P), start);
  EXPECT_EQ(prob_walk.fewest_unsat(P), start);
  EXPECT_EQ(prob_next_restart(P), 100);
  EXPECT_EQ(prob_settings(P).cb, 2.06);
  EXPECT_FALSE(prob_settings(P).oldest);
  EXPECT_FALSE(prob_settings(P).weights_by_length);
  EXPECT_EQ(prob_settings(P).start_unsat, start);
  int made = prob_restarts_made(P);
  search_to(1, false);
  EXPECT_GE(prob_walk.fewest_unsat(P), start - 3) << "the fewest of another segment";
  search_to(100, false);
  EXPECT_EQ(prob_restarts_made(P), made) << "a restart before the first interval";
  search_to(101, false);
  EXPECT_EQ(prob_restarts_made(P), made + 1);
  for (int i = 0; i < prob_cache_used(P); i++) {
    std::vector<int> entry(num_vars + 1);
    for (int v = 1; v <= num_vars; v++) entry[v] = prob_cache_value(P, i, v);
    EXPECT_EQ(prob_cache_unsat(P, i), unsat_under(entry)) << "entry " << i;
  }
}

// The settings each restart draws: within the band, at the tuned rates, and
// never weights by length where every clause has one length.
TEST(ProbRestarts, SettingsDrawnPerRestart) {
  struct Case {
    const char* name;
    std::string text;
    ProbRestartTuning tuning;
    bool mixed;
  };
  ProbRestartTuning as_tuned = PROB_RESTART_DEFAULTS;
  as_tuned.base_flips = 2;
  const ProbRestartTuning extremes = {2, 4, 100, 0, 1.0, 1.0, 100, 0};
  const ProbRestartTuning other_extremes = {2, 4, 0, 0, 0.5, 3.0, 0, 100};
  const Case cases[] = {
      {"as tuned", NO_MODEL_MIXED, as_tuned, true},
      {"as tuned, one clause length", NO_MODEL_UNIFORM, as_tuned, false},
      {"oldest always, from the best always", no_model_large(), extremes, false},
      {"weights always, never from the cache", NO_MODEL_MIXED, other_extremes, true},
      {"weights always, one clause length", NO_MODEL_UNIFORM, other_extremes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestartSetup setup("restarts", c.tuning);
    prepare(c.text, 4);
    setup_prob(4);
    prob_walk.start_try(P);
    step = 0;
    const double cb = 2.06;  // both formulas take the polynomial form
    int restarts = 0, oldest = 0, weighted = 0, from_cache = 0;
    double low = 1e9, high = 0;
    while (restarts < 2000 && prob_unsat_count(P) > 0) {
      int made = prob_restarts_made(P);
      search_to(step + 1, false);
      if (prob_restarts_made(P) == made) continue;
      prob_segment_settings s = prob_settings(P);
      // From the best: the segment began with the cache's fewest.
      if (c.tuning.start_best == 100) {
        ASSERT_TRUE(s.from_cache);
        ASSERT_EQ(s.start_unsat, prob_cache_unsat(P, 0));
      }
      restarts++;
      oldest += s.oldest;
      weighted += s.weights_by_length;
      from_cache += s.from_cache;
      low = std::min(low, s.cb / cb);
      high = std::max(high, s.cb / cb);
    }
    ASSERT_EQ(restarts, 2000);
    const ProbRestartTuning& t = c.tuning;
    // Rates within 0.04 of the tuned ones: five standard deviations.
    EXPECT_NEAR(oldest / 2000.0, t.oldest_percent / 100.0, 0.04);
    EXPECT_NEAR(weighted / 2000.0, c.mixed ? t.weighted_percent / 100.0 : 0.0, 0.04);
    EXPECT_NEAR(from_cache / 2000.0, (t.start_best + t.start_cache) / 100.0, 0.04);
    EXPECT_GE(low, t.cb_low - 1e-9);
    EXPECT_LE(high, t.cb_high + 1e-9);
    EXPECT_LE(low, t.cb_low + 0.01 * (t.cb_high - t.cb_low) + 1e-9);
    EXPECT_GE(high, t.cb_high - 0.01 * (t.cb_high - t.cb_low) - 1e-9);
  }
}

// With the oldest pick, each step takes a clause that has been unsatisfied
// longest: since the flip that made it so, or since the restart.
TEST(ProbRestarts, OldestPickTakesTheClauseUnsatisfiedLongest) {
  ProbRestartTuning tuning = OFTEN;
  tuning.base_flips = 50;
  tuning.oldest_percent = 100;
  RestartSetup setup("restarts", tuning);
  // One clause length, and mixed lengths, where the flip that queues the
  // clauses also counts their weights.
  std::string mixed = no_model_large();
  mixed.replace(0, mixed.find('\n'), "p cnf 83 348");
  for (int v = 1; v <= 20; v += 2) mixed += std::to_string(v) + " -" + std::to_string(v + 1) + " 0\n";
  for (const std::string& text : {no_model_large(), mixed}) {
  prepare(text, 3);
  setup_prob(3);
  prob_walk.start_try(P);
  step = 0;
  std::map<int, int> since;  // unsatisfied clause -> the step it became so
  auto unsatisfied = [] {
    std::set<int> now;
    for (int i = 0; i < prob_unsat_count(P); i++) now.insert(prob_unsat_clause(P, i));
    return now;
  };
  for (int c : unsatisfied()) since[c] = 0;
  int checked = 0;
  while (step < 5000) {
    if (prob_settings(P).oldest && step != prob_next_restart(P)) {
      int oldest = since.begin()->second;
      for (const auto& entry : since) oldest = std::min(oldest, entry.second);
      int c = prob_oldest_unsat(P);
      ASSERT_TRUE(since.count(c)) << "clause " << c << " is satisfied";
      ASSERT_EQ(since[c], oldest) << "step " << step;
      checked++;
    }
    int before = step, made = prob_restarts_made(P);
    search_to(step + 1, false);
    std::set<int> now = unsatisfied();
    std::map<int, int> next;
    for (int c : now) {
      bool kept = prob_restarts_made(P) == made && since.count(c);
      next[c] = kept ? since[c] : before;
    }
    since = next;
  }
  EXPECT_GT(checked, 4000);
  }
}

}  // namespace
