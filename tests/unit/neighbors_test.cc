// Neighbour lists: order of first meeting, no self, no repeats, nothing
// through deleted clauses, none for fixed variables.
#include <gtest/gtest.h>

#include "harness.h"
#include "solver.h"

namespace {

std::vector<int> list_of(int v) {
  std::vector<int> out;
  for (const int* p = var_neighbor[v]; *p; p++) out.push_back(*p);
  return out;
}

TEST(Neighbors, OrderOfFirstMeeting) {
  prepare("p cnf 6 3\n1 2 -3 0\n-1 4 2 0\n5 1 0\n", 1);
  EXPECT_EQ(list_of(1), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(list_of(2), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(list_of(3), (std::vector<int>{1, 2}));
  EXPECT_EQ(list_of(4), (std::vector<int>{1, 2}));
  EXPECT_EQ(list_of(5), (std::vector<int>{1}));
  EXPECT_EQ(list_of(6), (std::vector<int>{}));
}

TEST(Neighbors, RepeatsOnceAndNeverSelf) {
  prepare("p cnf 3 2\n1 1 -2 0\n2 -2 3 1 0\n", 1);
  EXPECT_EQ(list_of(1), (std::vector<int>{2, 3}));
  EXPECT_EQ(list_of(2), (std::vector<int>{1, 3}));
  EXPECT_EQ(list_of(3), (std::vector<int>{2, 1}));
}

TEST(Neighbors, DeletedClausesAndFixedVariables) {
  // x1 is fixed: clause 1 is satisfied and deleted, clause 2 loses -1.
  prepare("p cnf 5 3\n1 0\n1 2 3 0\n-1 4 5 2 0\n", 1);
  EXPECT_EQ(var_neighbor[1], nullptr);
  // Clause 2 became (2 4 5); 2 and 3 shared only the deleted clause 1.
  EXPECT_EQ(list_of(2), (std::vector<int>{4, 5}));
  EXPECT_EQ(list_of(3), (std::vector<int>{}));
  EXPECT_EQ(list_of(4), (std::vector<int>{2, 5}));
}

}  // namespace

namespace {

TEST(Neighbors, SameAsTheWalkAlongEachOccurrenceList) {
  // Short clauses take the clause-order build, a long one the walk; both
  // with repeated variables, tautologies and propagated units.
  std::string longer = "p cnf 60 9\n";
  for (int v = 1; v <= 60; v++) longer += std::to_string(v % 2 ? v : -v) + " ";
  longer += "0\n1 0\n-1 2 2 0\n3 -3 4 0\n5 6 7 0\n7 6 5 0\n8 9 0\n-9 10 11 0\n0\n";
  std::string shorter = "p cnf 12 10\n1 0\n-1 2 2 0\n3 -3 4 0\n5 6 7 0\n7 6 5 0\n"
                        "8 9 0\n-9 10 11 0\n12 1 5 0\n2 8 12 3 0\n0\n";
  for (const std::string& text : {longer, shorter}) {
    prepare(text, 1);
    for (int v = 1; v <= num_vars; v++) {
      if (fix[v] == 1) {
        EXPECT_EQ(var_neighbor[v], nullptr);
        continue;
      }
      EXPECT_EQ(list_of(v), reference_neighbors(v)) << "variable " << v;
    }
  }
}

// A large formula of short clauses gets no lists: the flip walks the
// clauses instead.  A clause longer than the bound, or a formula below the
// size, keeps them.
TEST(Neighbors, WalkInsteadOfListsOnLargeShortClauseFormulas) {
  const size_t saved = neighbor_walk_min;
  neighbor_walk_min = 8;
  struct Case {
    const char* text;
    int mode;
    bool walk;
  } cases[] = {
      {"p cnf 5 3\n1 2 -3 0\n-1 4 2 0\n5 1 0\n", -1, true},
      {"p cnf 5 2\n1 2 -3 4 5 0\n-1 4 2 0\n", -1, false},   // a clause of 5
      {"p cnf 3 2\n1 2 0\n-1 3 0\n", -1, false},            // 4 literals < 8
      {"p cnf 3 2\n1 2 0\n-1 3 0\n", 1, true},
      {"p cnf 5 3\n1 2 -3 0\n-1 4 2 0\n5 1 0\n", 0, false},
  };
  for (const Case& c : cases) {
    neighbor_walk_mode = c.mode;
    prepare(c.text, 1);
    EXPECT_EQ(neighbor_walk, c.walk) << c.text;
    if (c.walk) {
      EXPECT_EQ(neighbor_block, nullptr);
      for (int v = 1; v <= num_vars; v++) EXPECT_EQ(var_neighbor[v], nullptr);
    } else {
      for (int v = 1; v <= num_vars; v++) EXPECT_EQ(list_of(v), reference_neighbors(v));
    }
  }
  neighbor_walk_mode = -1;
  neighbor_walk_min = saved;
}

}  // namespace
