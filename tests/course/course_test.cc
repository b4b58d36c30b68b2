// The course of a run, checked in process on the solver's own functions:
// the flip loop local_search() as the driver runs it, budget by budget and
// try after try, and the clause weighting's average, which steers every
// later step through the aspiration bar and the next smoothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formula/store.h"
#include "harness.h"
#include "planted.h"
#include "tunables.h"
#include "walks/cc/cc.h"
#include "walks/cc/state.h"
#include "walks/walk.h"

namespace {

// A planted formula over variables 1..200 with units and chains, so that
// some variables are fixed and some clauses deleted, made unsatisfiable by
// the eight clauses over 201, 202 and 203: no try ever ends early.
std::string never_solved() {
  PlantedOptions o{200, 800};
  o.seed = 4, o.units = 4, o.chains = 2;
  std::string planted = planted_cnf(o);
  size_t body = planted.find('\n') + 1;
  int vars, clauses;
  sscanf(planted.c_str(), "p cnf %d %d", &vars, &clauses);
  std::ostringstream s;
  s << "p cnf " << vars + 3 << " " << clauses + 8 << "\n" << planted.substr(body);
  for (int m = 0; m < 8; m++)
    for (int b = 0; b < 3; b++)
      s << (m >> b & 1 ? vars + 1 + b : -(vars + 1 + b)) << (b == 2 ? " 0\n" : " ");
  return s.str();
}

struct Snapshot {
  std::vector<int> values, stamps;
};

Snapshot snapshot() {
  Snapshot s;
  for (int v = 0; v <= num_vars; v++) {
    s.values.push_back(cur_soln[v]);
    s.stamps.push_back(time_stamp[v]);
  }
  return s;
}

// The run as the driver makes it: `done` whole tries of `budget` flips,
// then the start of the next try and its flip loop with `flips` flips.
void run_until(const std::string& text, unsigned seed, int done, int budget,
               int flips) {
  prepare(text, seed);
  for (int t = 0; t < done; t++) {
    set_clause_weighting();
    init();
    local_search(budget);
  }
  set_clause_weighting();
  init();
  local_search(flips);
}

struct Mode {
  const char* name;
  std::vector<std::string> tunables;
};
void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class FlipLoop : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    for (const std::string& t : GetParam().tunables) {
      std::string error;
      ASSERT_TRUE(set_tunable(t, &error)) << error;
    }
  }
  void TearDown() override { reset_tunables(); }
};

INSTANTIATE_TEST_SUITE_P(
    Modes, FlipLoop,
    ::testing::Values(Mode{"plain", {"ranking=0"}},
                      Mode{"ranked", {"ranking=1", "scan_limit=0"}},
                      Mode{"ranked_walk", {"ranking=1", "scan_limit=0", "walk=1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Run with budgets 0, 1, 2, ... from the same start, each budget makes one
// flip more than the last: the variable whose value changed is the one
// flipped at step k - 1, and its time stamp must be exactly that step,
// every other stamp as before.  Each try starts with every stamp at 0,
// whatever the tries before it flipped.
TEST_P(FlipLoop, TimeStampIsTheStepOfTheLastFlipInThisTry) {
  const std::string text = never_solved();
  const unsigned seed = 3;
  const int budget = 40;  // of the tries before the one under test
  for (int done = 0; done < 3; done++) {
    SCOPED_TRACE("try " + std::to_string(done));
    if (done > 0) {
      // The try before leaves stamps for the next init to clear.
      run_until(text, seed, done - 1, budget, budget);
      Snapshot left = snapshot();
      ASSERT_GT(*std::max_element(left.stamps.begin(), left.stamps.end()), 0);
    }
    run_until(text, seed, done, budget, 0);
    ASSERT_EQ(step, 0);
    ASSERT_GT(unsat_stack_fill_pointer, 0);
    for (int v = 1; v <= num_vars; v++)
      ASSERT_EQ(time_stamp[v], 0) << "variable " << v << " after init";
    Snapshot before = snapshot();
    std::set<int> flipped_in_try;
    for (int k = 1; k <= 60; k++) {
      run_until(text, seed, done, budget, k);
      ASSERT_EQ(step, k);
      ASSERT_EQ(check_invariants(), "") << "budget " << k;
      Snapshot after = snapshot();
      std::vector<int> changed;
      for (int v = 1; v <= num_vars; v++)
        if (after.values[v] != before.values[v]) changed.push_back(v);
      ASSERT_EQ(changed.size(), 1u) << "budget " << k;
      int v = changed[0];
      ASSERT_NE(fix[v], 1);
      Snapshot want = before;
      want.values[v] = after.values[v];
      want.stamps[v] = k - 1;
      ASSERT_EQ(after.stamps, want.stamps) << "budget " << k << ", variable " << v;
      flipped_in_try.insert(v);
      before = after;
    }
    EXPECT_GT(flipped_in_try.size(), 20u) << "too few variables flipped to tell";
  }
}

// A budget of none or less makes no flip, whatever state the try is in.
TEST(FlipLoopBudget, NoneOrLessMakesNoFlip) {
  for (int budget : {0, -1, -2000000000}) {
    run_until(never_solved(), 5, 1, 30, 0);
    Snapshot start = snapshot();
    step = 77;
    local_search(budget);
    EXPECT_EQ(step, 0) << budget;
    EXPECT_EQ(snapshot().values, start.values) << budget;
    EXPECT_EQ(snapshot().stamps, start.stamps) << budget;
  }
}

// Smoothing averages over every clause, deleted ones included: they keep
// the weight init or the last smoothing gave them, count in the sum and in
// the divisor.  Each case gives a different average when the deleted
// clauses are left out of the sum, of the divisor, or of both.
TEST(Smoothing, DeletedClausesCountInTheSumAndTheDivisor) {
  struct Case {
    int scale;           // scale_ave of the try
    int live_weight;     // of the six live clauses before smoothing
    int deleted_weight;  // of the four deleted clauses before smoothing
    int live_after, deleted_after, average;
  };
  const Case cases[] = {
      // (6 * 330 + 4 * 210) / 10; without them 198, 470 or 330.
      {210, 400, 1, 330, 210, 282},
      // (6 * 121 + 4 * 1) / 10; without them 72, 121 or 121.
      {0, 404, 1, 121, 1, 73},
      // Weights an earlier smoothing with 210 left: (6 * 120 + 4 * 63) / 10;
      // without them 72, 162 or 120.
      {0, 400, 210, 120, 63, 97},
  };
  // Clauses 0..3 are units, deleted by propagation; 4..9 stay live.
  std::string text = "p cnf 10 10\n1 0\n2 0\n3 0\n4 0\n";
  for (int i = 0; i < 6; i++) text += "5 6 -7 0\n";
  for (const Case& c : cases) {
    SCOPED_TRACE("scale_ave " + std::to_string(c.scale) + ", live weight " +
                 std::to_string(c.live_weight) + ", deleted weight " +
                 std::to_string(c.deleted_weight));
    prepare(text, 1);
    set_clause_weighting();
    init();
    for (int cl = 0; cl < 4; cl++) ASSERT_EQ(clause_delete[cl], 1);
    scale_ave = c.scale;
    for (int cl = 0; cl < 10; cl++)
      clause_weight[cl] = cl < 4 ? c.deleted_weight : c.live_weight;
    smooth_clause_weights();
    for (int cl = 0; cl < 10; cl++)
      EXPECT_EQ(clause_weight[cl], cl < 4 ? c.deleted_after : c.live_after) << cl;
    EXPECT_EQ(ave_weight, c.average);
    EXPECT_EQ(check_invariants(true), "");
  }
}

}  // namespace
