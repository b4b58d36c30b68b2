// The search state on small worked cases: init, flip, the weighting and the
// selection rule of every stage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

#include "harness.h"
#include "walks/cc/cc.h"
#include "walks/cc/state.h"
#include "walks/cc/testing.h"

namespace {

using V = std::vector<int>;

// Entries [from, to) of a state array.
template <typename Array>
V range(const Array& array, int from, int to) {
  V v;
  for (int i = from; i < to; i++) v.push_back(array[i]);
  return v;
}

// Clauses 0 = (x1 v x2), 1 = (-x1 v x3), 2 = (-x2 v -x3) with x1 = 0,
// x2 = 0, x3 = 1.
void worked_case() {
  // The order of calls matters: seed_for_values gives a seed whose draws yield the listed starting
  // values, and init is what draws them, so srandom must come before it. set_clause_weighting may
  // stand between because it draws nothing.
  prepare("p cnf 3 3\n1 2 0\n-1 3 0\n-2 -3 0\n", 1);
  srandom(seed_for_values({0, 0, 1}));
  set_clause_weighting();
  init();
}

TEST(Init, WorkedCase) {
  worked_case();
  EXPECT_EQ(range(cur_soln, 1, 4), (V{0, 0, 1}));
  EXPECT_EQ(range(sat_count, 0, 3), (V{0, 2, 1}));
  // The XOR of the variables of the true literals: of -x1 and x3 in clause
  // 1, the only true one in clause 2.
  EXPECT_EQ(sat_var[1], 1 ^ 3);
  EXPECT_EQ(sat_var[2], 2);
  EXPECT_EQ(stack_of(unsat_stack, unsat_stack_fill_pointer), (V{0}));
  EXPECT_EQ(stack_of(unsatvar_stack, unsatvar_stack_fill_pointer), (V{1, 2}));
  EXPECT_EQ(range(unsat_app_count, 1, 4), (V{1, 1, 0}));
  EXPECT_EQ(range(score, 1, 4), (V{1, 0, 0}));
  EXPECT_EQ(stack_of(goodvar_stack, goodvar_stack_fill_pointer), (V{1}));
  EXPECT_EQ(range(already_in_goodvar_stack, 1, 4),
            (V{1, 0, 0}));
  EXPECT_EQ(check_invariants(), "");
}

TEST(Flip, WorkedCase) {
  worked_case();
  flip(1);
  EXPECT_EQ(range(sat_count, 0, 3), (V{1, 1, 1}));
  EXPECT_EQ(sat_var[0], 1);
  EXPECT_EQ(sat_var[1], 3);
  EXPECT_EQ(unsat_stack_fill_pointer, 0);
  EXPECT_EQ(unsatvar_stack_fill_pointer, 0);
  // Each clause now hangs on one literal, x1, x3 and x2 in turn, so any flip would lose exactly
  // one clause of weight 1.
  EXPECT_EQ(range(score, 1, 4), (V{-1, -1, -1}));
  EXPECT_EQ(goodvar_stack_fill_pointer, 0);
  // The flipped variable is closed to an immediate flip back, while x2 and x3, which share a
  // clause with it, are marked as changed.
  EXPECT_EQ(range(conf_change, 1, 4), (V{0, 1, 1}));
  EXPECT_EQ(check_invariants(), "");
}

TEST(Init, DrawsOncePerFreeVariableAndSkipsFixed) {
  // x2 is fixed by its unit clause; x4 occurs nowhere.
  prepare("p cnf 4 3\n2 0\n1 3 0\n-1 -3 2 0\n", 7);
  srandom(99);
  // The draws are handed out in variable order with x2 passed over, so the second one belongs to
  // x3. The extra draw in after shows later that init took exactly three.
  int r1 = rand(), r3 = rand(), r4 = rand();
  int after = rand();
  srandom(99);
  set_clause_weighting();
  init();
  EXPECT_EQ(cur_soln[1], r1 & 1);
  EXPECT_EQ(cur_soln[2], 1);
  EXPECT_EQ(cur_soln[3], r3 & 1);
  EXPECT_EQ(cur_soln[4], r4 & 1);
  EXPECT_EQ(rand(), after);
  EXPECT_EQ(score[2], -100000);
  EXPECT_EQ(score[4], 0);
  EXPECT_EQ(check_invariants(), "");
}

TEST(Init, RepeatedVariableCountsTwice) {
  prepare("p cnf 5 1\n4 4 5 0\n", 1);
  srandom(seed_for_values({0, 0, 0, 0, 0}));
  init();
  EXPECT_EQ(unsat_app_count[4], 2);
  EXPECT_EQ(score[4], 2);
  // The occurrences are counted twice, but a variable is stacked only once.
  EXPECT_EQ(stack_of(unsatvar_stack, unsatvar_stack_fill_pointer), (V{4, 5}));
  flip(4);
  EXPECT_EQ(sat_count[0], 2);
  EXPECT_EQ(check_invariants(), "");
}

TEST(Flip, CleanUpRemovesFromTheTop) {
  // x1..x4 occur nowhere, so flipping x5 leaves their scores as set here.
  prepare("p cnf 6 1\n5 6 0\n", 1);
  srandom(seed_for_values({0, 0, 0, 0, 0, 0}));
  init();
  const int a = 1, b = 2, c = 3, d = 4;
  // From the top down, 4 goes, 3 stays, 2 goes and 1 stays. Walking up and filling each hole with
  // the last entry would move 4 into the place of 2 and step past it.
  score[a] = 3, score[b] = 0, score[c] = 2, score[d] = -1;
  goodvar_stack_fill_pointer = 0;
  for (int v : {a, b, c, d}) {
    goodvar_stack[goodvar_stack_fill_pointer++] = v;
    already_in_goodvar_stack[v] = 1;
  }
  // init had stacked x5 and x6; with the stack refilled by hand their flags must be cleared, or
  // flags and stack would disagree.
  already_in_goodvar_stack[5] = already_in_goodvar_stack[6] = 0;
  stacks_changed_by_hand();
  flip(5);
  EXPECT_EQ(stack_of(goodvar_stack, goodvar_stack_fill_pointer), (V{a, c}));
  EXPECT_EQ(range(already_in_goodvar_stack, 1, 7),
            (V{1, 0, 1, 0, 0, 0}));
  EXPECT_EQ(conf_change[6], 1);  // set although its score 0 keeps it out
}

TEST(Flip, RemovalMovesTheLastEntry) {
  // Clauses 2, 5 and 8 are the unsatisfied ones; stack them as [5, 8, 2].
  std::string text = "p cnf 18 9\n";
  // Clause i holds variables 2i+1 and 2i+2. With every variable 0, positive literals leave a
  // clause unsatisfied and negative ones satisfy it.
  for (int i = 0; i < 9; i++) {
    int sign = (i == 2 || i == 5 || i == 8) ? 1 : -1;
    text += std::to_string(sign * (2 * i + 1)) + " " +
            std::to_string(sign * (2 * i + 2)) + " 0\n";
  }
  prepare(text, 1);
  srandom(seed_for_values(V(18, 0)));
  init();
  ASSERT_EQ(stack_of(unsat_stack, unsat_stack_fill_pointer), (V{2, 5, 8}));
  unsat_stack[0] = 5, unsat_stack[1] = 8, unsat_stack[2] = 2;
  // The index array is the inverse of the stack, so both must be rewritten together.
  index_in_unsat_stack[5] = 0, index_in_unsat_stack[8] = 1,
  index_in_unsat_stack[2] = 2;
  stacks_changed_by_hand();
  flip(11);  // satisfies clause 5 = (x11 v x12)
  EXPECT_EQ(stack_of(unsat_stack, unsat_stack_fill_pointer), (V{2, 8}));
  // Clause 2 moved from position 2 into the hole at 0, and its index has to follow, or a later
  // removal would hit the wrong entry.
  EXPECT_EQ(index_in_unsat_stack[2], 0);
  // x11 and x12 leave [5 6 11 12 17 18]: each hole takes the last entry.
  EXPECT_EQ(stack_of(unsatvar_stack, unsatvar_stack_fill_pointer),
            (V{5, 6, 18, 17}));
  EXPECT_EQ(check_invariants(), "");
}

TEST(Flip, TwiceRestoresCountsAndScores) {
  prepare("p cnf 5 5\n1 2 -3 0\n-1 3 4 0\n2 -4 5 0\n-2 -5 1 0\n3 -5 0\n", 1);
  srandom(3);
  init();
  // Only counts and scores are compared: a second flip undoes them, but not necessarily
  // conf_change or the order of the stacks.
  V counts = range(sat_count, 0, 5), scores = range(score, 1, 6);
  flip(2);
  EXPECT_EQ(check_invariants(), "");
  flip(2);
  EXPECT_EQ(range(sat_count, 0, 5), counts);
  EXPECT_EQ(range(score, 1, 6), scores);
  EXPECT_EQ(check_invariants(), "");
}

TEST(Weighting, ParametersAlternateFromTry1) {
  struct Case {
    const char* header;
    V scale_aves;
  };
  // With 2 variables the starting value changes between 30 and 31 clauses. The second case starts
  // at 210 just after the first ended there, so loading a formula must restart the alternation.
  for (const Case& t : {Case{"p cnf 2 30\n", {0, 210, 0, 210}},
                        Case{"p cnf 2 31\n", {210, 0, 210, 0}},
                        Case{"p cnf 0 0\n", {210, 0, 210, 0}}}) {
    std::string text = t.header;
    // The prefix "p cnf 2 " is 8 characters long, so this reads the clause count.
    int clauses = atoi(t.header + 8);
    for (int i = 0; i < clauses; i++) text += "1 2 0\n";
    ASSERT_TRUE(load_cnf(text));
    V got;
    for (int i = 0; i < 4; i++) {
      set_clause_weighting();
      got.push_back(scale_ave);
      EXPECT_EQ(threshold, 300);
      EXPECT_EQ(p_scale, 0.3f);
      EXPECT_EQ(q_scale, scale_ave ? 0.7f : 0.0f);
    }
    EXPECT_EQ(got, t.scale_aves) << t.header;
  }
}

TEST(Weighting, SmoothingInSinglePrecision) {
  struct Case {
    int old_weight, scale, new_weight;
  };
  // The new weight is the old one times 0.3f, cut to an integer, plus the scale, and at least 1:
  // 10 gives 3, or 213 with 210, and 3 gives 0, raised to 1. For 3495263 the exact product
  // 1048578.9 would be cut to 1048578, but binary32 rounds it up to 1048579 first.
  const Case cases[] = {
      {1, 0, 1},     {3, 0, 1},       {4, 0, 1},         {10, 0, 3},
      {100, 0, 30},  {301, 0, 90},    {1000, 0, 300},    {1, 210, 210},
      {3, 210, 210}, {4, 210, 211},   {10, 210, 213},    {100, 210, 240},
      {301, 210, 300}, {1000, 210, 510},
      // Where binary32 rounding parts from exact arithmetic.
      {3495263, 0, 1048579}, {33554431, 0, 10066330},
      {33554431, 210, 10066540}, {2000000000, 210, 600000192}};
  std::string text = "p cnf 2 " + std::to_string(std::size(cases)) + "\n";
  for (size_t i = 0; i < std::size(cases); i++) text += "1 2 0\n";
  for (int scale : {0, 210}) {
    prepare(text, 1);
    set_clause_weighting();
    init();
    // Set after set_clause_weighting, which would otherwise overwrite it with its own choice.
    scale_ave = scale;
    for (size_t i = 0; i < std::size(cases); i++)
      clause_weight[i] = cases[i].old_weight;
    smooth_clause_weights();
    long long total = 0;
    // The total takes in every clause, including rows meant for the other scale, because the
    // average covers them all.
    for (size_t i = 0; i < std::size(cases); i++) {
      total += clause_weight[i];
      if (cases[i].scale == scale) {
        EXPECT_EQ(clause_weight[i], cases[i].new_weight)
            << cases[i].old_weight << " with " << scale;
      }
    }
    // The 64-bit sum: with 210 these weights pass 2^31 together.
    EXPECT_EQ(ave_weight, (int)(total / (long long)std::size(cases)));
    EXPECT_EQ(check_invariants(true), "");
  }
}

TEST(Weighting, DeletedClausesCountInTheAverage) {
  // Four unit clauses are deleted; six live clauses carry weight 400.
  std::string text = "p cnf 10 10\n1 0\n2 0\n3 0\n4 0\n";
  for (int i = 0; i < 6; i++) text += "5 6 -7 0\n";
  prepare(text, 1);
  set_clause_weighting();
  init();
  scale_ave = 0;
  for (int c = 4; c < 10; c++) clause_weight[c] = 400;
  smooth_clause_weights();
  for (int c = 0; c < 4; c++) EXPECT_EQ(clause_weight[c], 1);
  for (int c = 4; c < 10; c++) EXPECT_EQ(clause_weight[c], 120);
  // (4 * 1 + 6 * 120) / 10 = 72 in integer division; over the live clauses alone it would be 120.
  EXPECT_EQ(ave_weight, 72);
  EXPECT_EQ(check_invariants(true), "");
}

TEST(Weighting, UpdateRaisesUnsatisfiedAndTracksTheAverage) {
  // Clauses 0 = (x1 v x2) and 1 = (x3 v x4) unsatisfied, 2 and 3 satisfied.
  prepare("p cnf 5 4\n1 2 0\n3 4 0\n-1 -3 0\n-2 -4 -5 0\n", 1);
  srandom(seed_for_values({0, 0, 0, 0, 0}));
  set_clause_weighting();
  init();
  // The average sits right at the threshold, so a single rise is enough to trigger smoothing.
  ave_weight = 300;
  delta_total_weight = 1;
  // x3 has been flipped back and forth: conf_change 0 keeps it out.
  conf_change[3] = 0;
  goodvar_stack_fill_pointer = 0;
  for (int v = 1; v <= 5; v++) already_in_goodvar_stack[v] = 0;
  score[1] = -1;  // becomes 0: stays out
  stacks_changed_by_hand();
  update_clause_weights();
  EXPECT_EQ(range(clause_weight, 0, 4), (V{2, 2, 1, 1}));
  // Each update adds the number of unsatisfied clauses, 1 + 2 = 3, which is still short of the 4
  // clauses needed to raise the average by one.
  EXPECT_EQ(delta_total_weight, 3);
  EXPECT_EQ(ave_weight, 300);
  // x2 and x4 rise from 1 to 2 and enter; x5 is in no unsatisfied clause and stays at 0.
  EXPECT_EQ(stack_of(goodvar_stack, goodvar_stack_fill_pointer), (V{2, 4}));
  update_clause_weights();  // 3 + 2 reaches 4: one rise, 301 smooths
  // 3 + 2 = 5, less the 4 clauses spent on the rise, leaves 1.
  EXPECT_EQ(delta_total_weight, 1);
  // The weights reach 3, 3, 1, 1 before smoothing; times 0.3 each is cut to 0 and then raised to
  // 1, and the average is recomputed from them.
  EXPECT_EQ(range(clause_weight, 0, 4), (V{1, 1, 1, 1}));
  EXPECT_EQ(ave_weight, 1);
}

}  // namespace
