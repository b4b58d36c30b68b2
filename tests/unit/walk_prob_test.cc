// The prob walk in-process: its incremental state recounted from the store
// after every flip, the frequencies of its weighted choice against f(break),
// the weighting it picks by clause length, and its models checked by the
// tests' own reader against the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dimacs_check.h"
#include "harness.h"
#include "planted.h"
#include "solver.h"
#include "walk_prob.h"

namespace {

// The walk's build and seed, as the driver runs them after propagation.
void setup_prob(unsigned seed) {
  prob_walk.build();
  prob_walk.seed(seed);
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Tries of single steps, the state recounted after each.  Returns "" or the
// first disagreement.
std::string checked_walk(const std::string& text, unsigned seed, int tries, int flips) {
  prepare(text, seed);
  setup_prob(seed);
  for (int t = 0; t < tries; t++) {
    prob_walk.start_try();
    step = 0;
    std::string e = check_prob_state();
    if (!e.empty()) return "after init of try " + std::to_string(t) + ": " + e;
    while (step < flips && prob_unsat_count() > 0) {
      int before = step;
      prob_walk.search(step + 1, (step & 1) != 0);
      if (step != before + 1) return "a call for one flip made " + std::to_string(step - before);
      e = check_prob_state();
      if (!e.empty()) return "try " + std::to_string(t) + " step " + std::to_string(step) + ": " + e;
    }
  }
  return "";
}

TEST(ProbWalk, StateMatchesRecountAfterEveryFlip) {
  struct Case {
    const char* name;
    std::string text;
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
  std::vector<Case> cases = {
      {"3-SAT with clauses of 20 literals", wide},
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
  for (const Case& c : cases) {
    ASSERT_FALSE(c.text.empty()) << c.name;
    for (unsigned seed : {1u, 2u})
      EXPECT_EQ(checked_walk(c.text, seed, 3, 400), "") << c.name << " seed " << seed;
  }
}

// A long clause that starts with every literal true and loses them one by
// one: the clause word's count must hold the clause's whole length, at the
// edge between the narrow words (up to 15 literals) and the wide ones.
// The clause is (x1 v ... v x(L-1) v x(L+1)), the XOR of whose variables is
// odd for L = 15 and 16, so that a count that overflowed into it would
// name another variable; the pairs (-a v -b) of its variables push all but
// one of them false.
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
      prob_assign(values.data());
      ASSERT_EQ(check_prob_state(), "");
      step = 0;
      while (prob_unsat_count() > 0 && step < 1000) {
        prob_walk.search(step + 1, false);
        ASSERT_EQ(check_prob_state(), "") << "after step " << step;
      }
      EXPECT_EQ(prob_unsat_count(), 0);
    }
  }
}

// A repeated literal counts once: with x true and y false, (x x y) depends on
// x alone, and the tautology (x -x) never depends on anything.
TEST(ProbWalk, RepeatedLiteralsAndTautologiesInBreakValues) {
  prepare("p cnf 3 3\n1 1 2 0\n1 -1 3 0\n-2 -2 -3 0\n", 1);
  setup_prob(1);
  int values[4] = {0, 1, 0, 1};
  prob_assign(values);
  EXPECT_EQ(prob_break(1), 1);
  EXPECT_EQ(prob_break(2), 1);  // -2 alone holds the third clause
  EXPECT_EQ(prob_break(3), 0);
  EXPECT_EQ(prob_unsat_count(), 0);
  EXPECT_EQ(check_prob_state(), "");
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
    EXPECT_STREQ(prob_describe(), c.expected) << c.text;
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
    prob_assign(values.data());
    ASSERT_EQ(prob_unsat_count(), 1) << c.name;
    std::vector<double> f;
    double sum = 0;
    for (size_t i = 0; i < c.clause_vars.size(); i++) {
      ASSERT_EQ(prob_break(c.clause_vars[i]), c.breaks[i]) << c.name;
      double b = c.breaks[i];
      f.push_back(c.poly ? std::pow(0.9 + b, -c.cb) : std::pow(c.cb, -b));
      sum += f.back();
    }
    const int draws = 200000;
    std::vector<int> hits(num_vars + 1, 0);
    for (int d = 0; d < draws; d++) hits[prob_choose(0)]++;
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
// text by the tests' own reader; the same seed gives the same model.
TEST(ProbWalk, SolvesAndRepeats) {
  std::vector<std::string> texts = {
      planted_cnf(PlantedOptions{200, 840, 3, 1}),
      planted_cnf(PlantedOptions{60, 1200, 5, 2}),
      planted_cnf(PlantedOptions{40, 2400, 7, 3}),
      planted_cnf(PlantedOptions{150, 600, 3, 4, 10, 8}),
      file_text(std::string(TEST_DATA_DIR) + "/real/uf250-01.cnf"),
  };
  for (const std::string& text : texts) {
    Cnf cnf;
    std::string error;
    ASSERT_TRUE(parse_cnf(text, cnf, error)) << error;
    std::vector<int> first;
    for (int run = 0; run < 2; run++) {
      prepare(text, 9);
      setup_prob(9);
      for (int t = 0; t < 5; t++) {
        prob_walk.start_try();
        step = 0;
        prob_walk.search(2000000, false);
        if (prob_walk.unsat_count() == 0) break;
      }
      ASSERT_EQ(prob_walk.unsat_count(), 0) << text.substr(0, 40);
      EXPECT_EQ(verify_sol(prob_walk.model()), 1);
      std::vector<int> model(cnf.vars + 1);
      for (int v = 1; v <= cnf.vars; v++) model[v] = prob_walk.model()[v];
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

}  // namespace
