// Both walks through the solver binary on the bundled files and on
// generated formulas: every model checked by the tests' own checker against
// the file, the same output for the same file, seed and options, and the
// endings of the prob walk that do not find a model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "dimacs_check.h"
#include "planted.h"
#include "temp_dir.h"

namespace {

std::string temp_file(const std::string& name, const std::string& text) {
  static TempDir dir("solver-prob");
  return dir.write(name, text);
}

std::string head(const std::string& out) {
  return out.size() <= 400 ? out : out.substr(0, 400) + "...";
}

// Runs the file twice with the same arguments: the same output both times,
// status 0, and a model the file's clauses accept.
void expect_repeatable_model(const std::string& path, const std::string& walk,
                             const std::string& seed) {
  Cnf cnf;
  std::string error;
  ASSERT_TRUE(read_cnf(path, cnf, error)) << error;
  std::vector<std::string> args = {"--walk=" + walk, path, seed};
  SolverRun first = run_args(args);
  SolverRun second = run_args(args);
  EXPECT_EQ(first.status, 0) << head(first.out);
  EXPECT_EQ(check_output(cnf, first.out), "") << head(first.out);
  EXPECT_EQ(first.out, second.out) << "two runs of " << walk << " seed " << seed;
}

class BothWalks
    : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {};

TEST_P(BothWalks, BundledFilesGiveRepeatableModels) {
  const char* walk = std::get<0>(GetParam());
  std::string path = std::string(TEST_DATA_DIR) + "/real/" + std::get<1>(GetParam());
  for (const char* seed : {"1", "77"}) expect_repeatable_model(path, walk, seed);
}

const char* const bundled[] = {
    "uf20-01.cnf", "uf250-01.cnf", "aim-50-2_0-yes1-1.cnf", "jnh1.cnf",
    "ais8.cnf",    "par8-2.cnf",   "qg3-08.cnf",            "bw_large.a.cnf",
};

std::string case_name(const std::string& walk, const std::string& file) {
  std::string name = walk + "_";
  for (char c : file.substr(0, file.rfind('.')))
    name += isalnum((unsigned char)c) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BothWalks,
    ::testing::Combine(::testing::Values("cc", "prob"), ::testing::ValuesIn(bundled)),
    [](const auto& info) {
      return case_name(std::get<0>(info.param), std::get<1>(info.param));
    });

// Planted formulas of each clause length the prob walk weights differently,
// with unit clauses and implication chains that propagation fixes.
TEST(BothWalksGenerated, PlantedFormulasGiveRepeatableModels) {
  struct Case {
    const char* name;
    PlantedOptions options;
  };
  const Case cases[] = {
      {"k3", {400, 1680, 3, 1, 0, 0}},
      {"k3_units_chains", {600, 2400, 3, 2, 40, 40}},
      {"k4", {150, 1350, 4, 3, 0, 0}},
      {"k5", {100, 1800, 5, 4, 0, 0}},
      {"k6", {60, 2100, 6, 5, 0, 0}},
      {"k7_units", {50, 3500, 7, 6, 5, 0}},
  };
  for (const Case& c : cases) {
    std::string path = temp_file(std::string(c.name) + ".cnf", planted_cnf(c.options));
    for (const char* walk : {"cc", "prob"}) {
      SCOPED_TRACE(std::string(c.name) + " " + walk);
      expect_repeatable_model(path, walk, "3");
    }
  }
}

// Repeated literals and tautologies in the file, and files whose unit
// clauses or tautologies settle every clause, so that the walk has nothing
// left to flip.
TEST(ProbWalkEnds, OddClausesAndNothingLeftToFlip) {
  const char* texts[] = {
      "p cnf 5 7\n1 1 2 0\n-1 1 3 0\n-2 -2 -3 0\n4 -4 0\n-4 5 5 0\n3 -5 0\n"
      "-3 -1 0\n",
      "p cnf 4 4\n1 0\n-1 2 0\n-2 3 0\n3 4 -1 0\n",
      "p cnf 2 2\n1 -1 0\n2 -2 2 0\n",
  };
  int i = 0;
  for (const char* text : texts) {
    std::string path = temp_file("odd" + std::to_string(i++) + ".cnf", text);
    expect_repeatable_model(path, "prob", "5");
  }
}

// A formula without a model: every try spends its flips and the run says so.
TEST(ProbWalkEnds, NoModelEndsUnknownAfterTheBudget) {
  std::string path = temp_file(
      "unsat.cnf",
      "p cnf 3 8\n1 2 3 0\n1 2 -3 0\n1 -2 3 0\n1 -2 -3 0\n-1 2 3 0\n"
      "-1 2 -3 0\n-1 -2 3 0\n-1 -2 -3 0\n");
  SolverRun run = run_args({"--walk=prob", "--cutoff=5000", "--tries=3", path, "1"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "s UNKNOWN\n");
}

}  // namespace
