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
