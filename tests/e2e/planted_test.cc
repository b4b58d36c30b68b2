// The generated instances are only worth testing the solver with if they
// are what they claim: satisfiable by the planted model, with exact counts,
// and with chains that unit propagation can follow.
#include "planted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "dimacs_check.h"

namespace {

// Each case is generated once, parsed back and checked in two passes: clause by clause against the
// planted model, then as a whole by counting clause sizes and following the chains.
TEST(Planted, InstancesHaveTheAskedShapeAndThePlantedModel) {
  const PlantedOptions cases[] = {
      {50, 200, 3, 1, 0, 0},    {300, 1200, 3, 9, 40, 0},
      {300, 1200, 3, 4, 0, 25}, {1000, 4000, 4, 2, 100, 60},
      {8, 30, 5, 3, 20, 10},  // few variables: repeated units, short chains
      {3, 0, 3, 5, 2, 3},       {40, 100, 1, 6, 0, 0},
  };
  for (const PlantedOptions& o : cases) {
    SCOPED_TRACE("vars " + std::to_string(o.vars) + " clauses " +
                 std::to_string(o.clauses) + " k " + std::to_string(o.k) +
                 " seed " + std::to_string(o.seed) + " units " +
                 std::to_string(o.units) + " chains " + std::to_string(o.chains));
    std::string text = planted_cnf(o);
    Cnf cnf;
    std::string error;
    ASSERT_TRUE(parse_cnf(text, cnf, error)) << error;
    // Nothing after the last clause: the header count is exact.
    std::string header = text.substr(0, text.find('\n'));
    EXPECT_EQ(header, "p cnf " + std::to_string(o.vars) + " " +
                          std::to_string(cnf.clauses.size()));
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.compare(text.size() - 3, 3, " 0\n"), 0);
    // One line for the header and one for each clause, so a blank line, a comment or a clause
    // split over two lines breaks the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              (long)cnf.clauses.size() + 1);

    std::vector<char> model = planted_model(o);
    // Variables count from 1, so slot 0 is spare. This must hold before model[v] is read below.
    ASSERT_EQ((int)model.size(), o.vars + 1);
    std::map<size_t, long> by_size;
    std::vector<std::vector<int>> binaries;
    std::vector<int> units;
    for (const std::vector<int>& c : cnf.clauses) {
      by_size[c.size()]++;
      bool satisfied = false;
      for (size_t i = 0; i < c.size(); i++) {
        int v = std::abs(c[i]);
        // A literal holds when its sign agrees with the model: -7 is true when model[7] is 0, as
        // both sides of the comparison are then false.
        satisfied |= (c[i] > 0) == (model[v] != 0);
        // Comparing variables rather than literals rejects x with -x as well as x twice.
        for (size_t j = 0; j < i; j++)
          EXPECT_NE(std::abs(c[j]), v) << "a variable twice in a clause";
      }
      EXPECT_TRUE(satisfied) << "a clause the planted model falsifies";
      if (c.size() == 1) units.push_back(c[0]);
      // Links are told from ordinary clauses by size alone, so a new case with k 2 and chains
      // would also upset the counts below.
      if (c.size() == 2 && o.k != 2) binaries.push_back(c);
    }
    if (o.k == 1) {
      EXPECT_EQ(by_size[1], o.clauses);
      continue;
    }
    EXPECT_EQ(by_size[o.k], o.clauses);
    // Each chain brings one unit clause of its own, the start of its propagation.
    EXPECT_EQ(by_size[1], o.units + o.chains);
    // Few variables shorten the chains: with 3 variables both bounds are 2, so exactly two links
    // per chain are expected.
    long most_links = std::min(5, o.vars - 1);
    long least_links = std::min(2, o.vars - 1);
    EXPECT_GE(by_size[2], least_links * o.chains);
    EXPECT_LE(by_size[2], most_links * o.chains);

    // Propagating the units alone must reach every link of every chain.
    std::vector<char> fixed(o.vars + 1, 0);
    for (int u : units) fixed[std::abs(u)] = 1;
    // Links may stand in any order, so passes repeat until one changes nothing. With unit 1 and
    // links (2,3), (1,2), the first pass fixes 2, the second 3, and the third ends the loop. Signs
    // are ignored, and a link is followed only from its first literal to its second.
    for (bool changed = true; changed;) {
      changed = false;
      for (const std::vector<int>& b : binaries) {
        int from = std::abs(b[0]), to = std::abs(b[1]);
        if (fixed[from] && !fixed[to]) fixed[to] = changed = true;
      }
    }
    for (const std::vector<int>& b : binaries) {
      EXPECT_TRUE(fixed[std::abs(b[0])] && fixed[std::abs(b[1])])
          << "link " << b[0] << " " << b[1] << " not reached from a unit";
    }
  }
}

TEST(Planted, UnitsAndChainsAreSpreadOverTheFile) {
  PlantedOptions o{500, 2000, 3, 11, 30, 20};
  Cnf cnf;
  std::string error;
  ASSERT_TRUE(parse_cnf(planted_cnf(o), cnf, error)) << error;
  // If no short clause is found, last stays -1 and the second bound fails.
  long first = -1, last = -1, n = cnf.clauses.size();
  for (long i = 0; i < n; i++)
    if (cnf.clauses[i].size() < 3) {
      if (first < 0) first = i;
      last = i;
    }
  // Short clauses all placed after the 2000 long ones would fail here; all placed before them,
  // they would fail the next check.
  EXPECT_LT(first, n / 4);
  EXPECT_GT(last, 3 * n / 4);
}

TEST(Planted, SameOptionsSameTextAndStreamingMatches) {
  PlantedOptions o{400, 1700, 3, 5, 10, 10};
  std::string text = planted_cnf(o);
  EXPECT_EQ(planted_cnf(o), text);

  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(write_planted(o, f));
  // The position after writing is the length. The rewind is also what C requires between writing
  // and reading one stream.
  long size = ftell(f);
  rewind(f);
  std::string streamed(size, '\0');
  ASSERT_EQ(fread(&streamed[0], 1, size, f), (size_t)size);
  fclose(f);
  EXPECT_EQ(streamed, text);

  PlantedOptions other = o;
  other.seed = 6;
  EXPECT_NE(planted_cnf(other), text);
  EXPECT_NE(planted_model(other), planted_model(o));
}

TEST(Planted, RefusesImpossibleOptions) {
  // Each row breaks one limit; the last asks for an addition with no variable to put it on.
  const PlantedOptions bad[] = {
      {3, 10, 4, 1, 0, 0},  // k beyond the variables
      {10, 10, 0, 1, 0, 0}, {10, -1, 3, 1, 0, 0}, {-1, 0, 3, 1, 0, 0},
      {10, 10, 3, 1, -1, 0}, {10, 10, 3, 1, 0, -2}, {0, 0, 3, 1, 1, 0},
  };
  for (const PlantedOptions& o : bad)
    EXPECT_THROW(planted_cnf(o), std::invalid_argument)
        << o.vars << " " << o.clauses << " " << o.k;
  // With nothing to draw, k 3 over 0 variables is accepted and gives a bare header.
  EXPECT_EQ(planted_cnf({0, 0, 3, 1, 0, 0}), "p cnf 0 0\n");
}

}  // namespace
