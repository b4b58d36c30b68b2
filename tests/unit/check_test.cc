// The check of a model against the clauses as read and the output formats.
#include <gtest/gtest.h>

#include "formula/check.h"
#include "formula/store.h"
#include "harness.h"
#include "walks/cc/state.h"
#include "walks/walk.h"

namespace {

// The result goes through a static because capture_stdout takes a plain function pointer, and only
// a lambda without captures converts to one.
std::string verify_output(int* result) {
  static int r;
  std::string out = capture_stdout([] { r = verify_sol(cc_walk.model(nullptr)); });
  *result = r;
  return out;
}

// values[0] belongs to variable 1, as slot 0 of cur_soln stands for no variable. Call it after the
// formula is loaded, since loading resets the solver and allocates the assignment.
void set_values(const std::vector<int>& values) {
  for (size_t i = 0; i < values.size(); i++) cur_soln[i + 1] = values[i];
}

TEST(Check, ReportsOnlyTheFirstUnsatisfiedClause) {
  ASSERT_TRUE(load_cnf("p cnf 3 4\n1 2 0\n-1 3 0\n2 -3 0\n-2 3 1 0\n"));
  set_values({1, 0, 0});
  int result;
  // Clauses count from 0, so clause 1 is (-x1 v x3). The last line gives the values of the
  // variables, not the truth of the literals: x1 prints as 1 although -1 is false.
  EXPECT_EQ(verify_output(&result), "c clause 1 is not satisfied\nc -1 3 \nc 1 0 \n");
  EXPECT_EQ(result, 0);
  set_values({1, 1, 1});
  EXPECT_EQ(verify_output(&result), "");
  EXPECT_EQ(result, 1);
}

TEST(Check, ClausesAsReadAfterPropagation) {
  // Clause 1 is shortened to (x3 v x2) by x1; the check uses what was read.
  prepare("p cnf 3 3\n1 0\n-1 2 3 0\n-1 0\n", 1);
  set_values({1, 0, 0});
  int result;
  EXPECT_EQ(verify_output(&result), "c clause 1 is not satisfied\nc -1 2 3 \nc 1 0 0 \n");
  EXPECT_EQ(result, 0);
  // With x2 true clause 1 holds, so the check gets as far as clause 2, the unit -x1 that
  // contradicts clause 0.
  set_values({1, 1, 0});
  EXPECT_EQ(verify_output(&result),
            "c clause 2 is not satisfied\nc this clause is deleted by UP.\nc -1 \nc 1 \n");
}

TEST(Check, EmptyClauseAndNoClauses) {
  ASSERT_TRUE(load_cnf("p cnf 1 2\n1 0\n0\n"));
  // x1 satisfies clause 0, so the report is about the empty clause, whose literal and value lines
  // have nothing after the "c".
  cur_soln[1] = 1;
  int result;
  EXPECT_EQ(verify_output(&result), "c clause 1 is not satisfied\nc \nc \n");
  ASSERT_TRUE(load_cnf("p cnf 3 0\n"));
  EXPECT_EQ(verify_output(&result), "");
  EXPECT_EQ(result, 1);
}

TEST(Output, ValueLines) {
  struct Case {
    int vars;
    std::vector<int> false_vars;
    const char* lines;
  };
  // A line takes ten values. The closing 0 follows the last value on a partly filled line, but
  // gets a line of its own when the count is a multiple of ten, zero included.
  const Case cases[] = {
      {3, {2}, "v 1 -2 3 0\n"},
      {12, {2, 12}, "v 1 -2 3 4 5 6 7 8 9 10\nv 11 -12 0\n"},
      {10, {}, "v 1 2 3 4 5 6 7 8 9 10\nv 0\n"},
      {20, {}, "v 1 2 3 4 5 6 7 8 9 10\nv 11 12 13 14 15 16 17 18 19 20\nv 0\n"},
      {0, {}, "v 0\n"}};
  for (const Case& t : cases) {
    ASSERT_TRUE(load_cnf("p cnf " + std::to_string(t.vars) + " 0\n"));
    for (int v = 1; v <= t.vars; v++) cur_soln[v] = 1;
    for (int v : t.false_vars) cur_soln[v] = 0;
    EXPECT_EQ(capture_stdout([] { print_solution(cc_walk.model(nullptr)); }), t.lines) << t.vars;
  }
  // Seven-digit variables keep a line within any fixed buffer.
  ASSERT_TRUE(load_cnf("p cnf 4000009 0\n"));
  // All false gives every number a minus sign, the longest form. The last line holds 4000001 to
  // 4000009 and the 0, and its final 20 characters are compared.
  for (int v = 1; v <= num_vars; v++) cur_soln[v] = 0;
  std::string out = capture_stdout([] { print_solution(cc_walk.model(nullptr)); });
  EXPECT_EQ(out.substr(out.size() - 20), "-4000008 -4000009 0\n");
}

}  // namespace
