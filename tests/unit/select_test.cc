// The selection rule in each stage: score, then time stamp, then position;
// the greedy stack decides whenever it is not empty; the aspiration bar is
// strictly above the average weight; the random walk draws once.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "harness.h"
#include "walks/cc/cc.h"
#include "walks/cc/state.h"
#include "walks/cc/testing.h"

namespace {

struct Var {
  int v, score, time_stamp;
};

// Ten variables that share no clause; the stacks are then set by hand.
void setup(const std::vector<Var>& good, const std::vector<Var>& unsat_vars,
           int average) {
  prepare("p cnf 10 1\n1 2 3 4 5 6 7 8 9 10 0\n", 1);
  srandom(seed_for_values(std::vector<int>(10, 0)));
  set_clause_weighting();
  init();
  goodvar_stack_fill_pointer = 0;
  for (int v = 1; v <= 10; v++) already_in_goodvar_stack[v] = 0;
  for (const Var& x : good) {
    score[x.v] = x.score, time_stamp[x.v] = x.time_stamp;
    already_in_goodvar_stack[x.v] = 1;
    goodvar_stack[goodvar_stack_fill_pointer++] = x.v;
  }
  unsatvar_stack_fill_pointer = 0;
  for (const Var& x : unsat_vars) {
    score[x.v] = x.score, time_stamp[x.v] = x.time_stamp;
    index_in_unsatvar_stack[x.v] = unsatvar_stack_fill_pointer;
    unsatvar_stack[unsatvar_stack_fill_pointer++] = x.v;
  }
  ave_weight = average;
  stacks_changed_by_hand();
}

struct Case {
  const char* name;
  std::vector<Var> good, unsat_vars;
  int average;
  int expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Selection : public ::testing::TestWithParam<Case> {};

TEST_P(Selection, PicksTheBest) {
  const Case& t = GetParam();
  setup(t.good, t.unsat_vars, t.average);
  srandom(5);
  int next = rand();
  srandom(5);
  EXPECT_EQ(pick_var(), t.expected);
  EXPECT_EQ(rand(), next) << "greedy and aspiration draw nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Selection,
    ::testing::Values(
        Case{"older_time_stamp_wins", {{7, 5, 12}, {3, 5, 4}}, {}, 1, 3},
        Case{"equal_keeps_the_earlier", {{7, 5, 4}, {3, 5, 4}}, {}, 1, 7},
        Case{"higher_score_wins", {{7, 5, 0}, {3, 6, 9}, {2, 6, 9}}, {}, 1, 3},
        Case{"single_entry", {{9, -4, 3}}, {}, 1, 9},
        Case{"greedy_decides_over_higher_unsat", {{7, 1, 0}}, {{2, 50, 0}}, 1, 7},
        Case{"aspiration_bar_is_strict",
             {},
             {{2, 5, 0}, {9, 6, 8}, {4, 6, 3}},
             5,
             4},
        Case{"aspiration_takes_the_best_above", {}, {{2, 9, 5}, {9, 4, 0}}, 5, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Selection, RandomWalkRaisesWeightsThenDrawsOnce) {
  // No candidate qualifies: the weights rise first, then one draw picks the
  // clause, and its best variable is judged with the raised scores.
  prepare("p cnf 4 3\n1 2 0\n3 4 0\n-1 -3 0\n", 1);
  srandom(seed_for_values({0, 0, 0, 0}));
  set_clause_weighting();
  init();
  goodvar_stack_fill_pointer = 0;
  for (int v = 1; v <= 4; v++) already_in_goodvar_stack[v] = 0;
  ave_weight = 100;
  time_stamp[1] = 5, time_stamp[2] = 2, time_stamp[3] = 0, time_stamp[4] = 1;
  stacks_changed_by_hand();
  unsigned seed = 11;
  srandom(seed);
  int r = rand();
  int after = rand();
  srandom(seed);
  int v = pick_var();
  EXPECT_EQ(rand(), after);
  int clause = unsat_stack[r % unsat_stack_fill_pointer];
  EXPECT_EQ(v, clause == 0 ? 2 : 3);  // equal raised scores: older stamp
  EXPECT_EQ(clause_weight[0], 2);
  EXPECT_EQ(clause_weight[1], 2);
  EXPECT_EQ(clause_weight[2], 1);
  EXPECT_EQ(score[1], 2);
}

// The order has two forms, the direct comparison of the scans and the key
// of the trees: they agree on every pair, at the ends of both ranges too.
TEST(SelectionOrder, ComparisonAndKeyAgree) {
  prepare("p cnf 2 1\n1 2 0\n", 1);
  const int scores[] = {INT_MIN, -100000, -1, 0, 1, 7, INT_MAX};
  const int stamps[] = {0, 1, 5, 1 << 30, INT_MAX};
  for (int s1 : scores)
    for (int t1 : stamps)
      for (int s2 : scores)
        for (int t2 : stamps) {
          score[1] = s1, time_stamp[1] = t1, score[2] = s2, time_stamp[2] = t2;
          EXPECT_EQ(ranks_before(1, 2), rank_key(1) > rank_key(2))
              << s1 << "/" << t1 << " against " << s2 << "/" << t2;
        }
}

}  // namespace
