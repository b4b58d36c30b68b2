// Neighbour lists: order of first meeting, no self, no repeats, nothing
// through deleted clauses, none for fixed variables.
#include <gtest/gtest.h>

#include "formula/store.h"
#include "harness.h"
#include "walks/cc/cc.h"
#include "walks/cc/tuning.h"

namespace {

std::vector<int> list_of(int v) {
  std::vector<int> out;
  for (uint32_t k = neighbor_offset[v]; k < neighbor_offset[v + 1]; k++)
    out.push_back(neighbor_block[k]);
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
  EXPECT_EQ(list_of(1), (std::vector<int>{}));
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
        EXPECT_EQ(list_of(v), (std::vector<int>{}));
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
      {"p cnf 5 3\n1 2 -3 4 0\n-1 4 2 0\n5 1 0\n", -1, false},  // a clause of 4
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
      EXPECT_EQ(neighbor_block_entries, 0u);
    } else {
      for (int v = 1; v <= num_vars; v++) EXPECT_EQ(list_of(v), reference_neighbors(v));
    }
  }
  neighbor_walk_mode = -1;
  neighbor_walk_min = saved;
}

}  // namespace

namespace {

std::string long_clause(const std::vector<int>& lits) {
  std::string text;
  for (int l : lits) text += std::to_string(l) + " ";
  return text + "0\n";
}

// Lists that would hold far more than the clauses are not built: the flip
// walks the clauses.  Lists that stay small are built, and a clause that
// repeats a variable costs its length once, not once per repeat.
TEST(Neighbors, LongClauses) {
  std::vector<int> distinct, repeats(200000, 1);
  for (int v = 1; v <= 3000; v++) distinct.push_back(v % 2 ? v : -v);
  repeats.push_back(-2);
  repeats.push_back(3);

  // 3000 distinct variables: 3000 literals, lists of 9 million entries.
  std::string wide = "p cnf 3001 2\n" + long_clause(distinct) + "-1 3001 0\n";
  prepare(wide, 1);
  EXPECT_TRUE(neighbor_walk);
  EXPECT_EQ(neighbor_block, nullptr);

  // Told to make lists whatever they cost, it makes the same ones as the
  // walk along each occurrence list.
  neighbor_walk_mode = 0;
  prepare(wide, 1);
  neighbor_walk_mode = -1;
  EXPECT_FALSE(neighbor_walk);
  for (int v : {1, 2, 1500, 3000, 3001}) EXPECT_EQ(list_of(v), reference_neighbors(v)) << v;

  prepare("p cnf 4 2\n" + long_clause(repeats) + "3 4 0\n", 1);
  EXPECT_FALSE(neighbor_walk);
  EXPECT_EQ(list_of(1), (std::vector<int>{2, 3}));
  EXPECT_EQ(list_of(2), (std::vector<int>{1, 3}));
  EXPECT_EQ(list_of(3), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(list_of(4), (std::vector<int>{3}));
  EXPECT_EQ(neighbor_block_entries, 8u);
}

}  // namespace
