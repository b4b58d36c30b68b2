// The solver binary run on whole files, each model checked by the tests'
// own reader and checker against the clauses as the file has them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dimacs_check.h"
#include "planted.h"
#include "temp_dir.h"

namespace {

// The generated files of this run, removed at the end.
const TempDir& temp_dir() {
  static TempDir dir("solver-e2e");
  return dir;
}

std::string write_file(const std::string& name, const std::string& text) {
  return temp_dir().write(name, text);
}

Cnf read_or_fail(const std::string& path) {
  Cnf cnf;
  std::string error;
  EXPECT_TRUE(read_cnf(path, cnf, error)) << error;
  return cnf;
}

// The output without its comment lines.
std::string without_comments(const std::string& text) {
  std::string kept;
  for (const std::string& line : split_lines(text))
    if (line.rfind("c ", 0) != 0) kept += line + "\n";
  return kept;
}

// Everything after the first few lines is noise in a failure message.
std::string head(const std::string& out) {
  return out.size() <= 400 ? out : out.substr(0, 400) + "...";
}

void expect_valid_model(const std::string& path, const std::string& seed) {
  Cnf cnf = read_or_fail(path);
  SolverRun run = run_solver(path, seed);
  EXPECT_EQ(run.status, 0) << head(run.out);
  EXPECT_EQ(check_output(cnf, run.out), "") << head(run.out);
}

// Copies of public benchmark files (see tests/data/README.md), each with a
// quirk of real files: a SATLIB trailer, unit clauses and clauses across
// lines, no final newline and a tautology, a comment after the last clause,
// blanks in the header, clauses of mixed lengths.
const char* const real_files[] = {
    "uf20-01.cnf", "par8-2.cnf", "qg3-08.cnf",   "aim-50-2_0-yes1-1.cnf",
    "ais8.cnf",    "uf250-01.cnf", "jnh1.cnf", "bw_large.a.cnf",
};

class RealInstance
    : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(RealInstance, ModelSatisfiesTheFile) {
  std::string path = std::string(TEST_DATA_DIR) + "/real/" + std::get<0>(GetParam());
  expect_valid_model(path, std::to_string(std::get<1>(GetParam())));
}

std::string param_name(const std::string& file, int seed) {
  std::string name;
  for (char c : file.substr(0, file.rfind('.')))
    name += isalnum((unsigned char)c) ? c : '_';
  return name + "_seed" + std::to_string(seed);
}

INSTANTIATE_TEST_SUITE_P(
    Bench, RealInstance,
    ::testing::Combine(::testing::ValuesIn(real_files), ::testing::Values(1, 2, 3)),
    [](const auto& info) {
      return param_name(std::get<0>(info.param), std::get<1>(info.param));
    });

struct PlantedCase {
  const char* name;
  PlantedOptions options;
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

class PlantedInstance
    : public ::testing::TestWithParam<std::tuple<PlantedCase, unsigned>> {};

// Generator seed and solver seed are varied together: each pair is a new
// instance and a new run.
TEST_P(PlantedInstance, ModelSatisfiesTheFile) {
  PlantedOptions o = std::get<0>(GetParam()).options;
  o.seed = std::get<1>(GetParam());
  std::string path = write_file(
      std::string(std::get<0>(GetParam()).name) + "_" + std::to_string(o.seed) + ".cnf",
      planted_cnf(o));
  expect_valid_model(path, std::to_string(o.seed));
}

const PlantedCase planted_cases[] = {
    {"plain200", {200, 800, 3, 1, 0, 0}},
    {"plain2000", {2000, 8000, 3, 1, 0, 0}},
    {"units", {500, 2000, 3, 1, 60, 0}},
    {"chains", {1000, 4000, 3, 1, 0, 80}},
    {"units_and_chains", {1500, 6000, 3, 1, 100, 100}},
    {"k4_units_and_chains", {300, 2700, 4, 1, 30, 30}},
};

INSTANTIATE_TEST_SUITE_P(
    Generated, PlantedInstance,
    ::testing::Combine(::testing::ValuesIn(planted_cases), ::testing::Values(1u, 2u, 3u)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_seed" +
             std::to_string(std::get<1>(info.param));
    });

TEST(Determinism, SameFileAndSeedGiveTheSameOutput) {
  std::string generated =
      write_file("determinism.cnf", planted_cnf({800, 3200, 3, 21, 40, 40}));
  for (const std::string& path :
       {std::string(TEST_DATA_DIR) + "/real/qg3-08.cnf", generated}) {
    for (const char* seed : {"1", "977"}) {
      SolverRun first = run_solver(path, seed);
      SolverRun second = run_solver(path, seed);
      EXPECT_EQ(first.status, 0);
      EXPECT_EQ(first.out, second.out) << path << " seed " << seed;
    }
  }
}

TEST(Determinism, TheSeedChangesTheRun) {
  // uf250-01 has many models; five seeds that all print the same one would
  // mean that the seed is not used.
  std::string path = std::string(TEST_DATA_DIR) + "/real/uf250-01.cnf";
  std::set<std::string> outputs;
  for (const char* seed : {"1", "2", "3", "4", "5"})
    outputs.insert(run_solver(path, seed).out);
  EXPECT_GT(outputs.size(), 1u);
}

// picosat's answer on the file: 10 (a model) or 20 (none).
int picosat(const std::string& path) {
  SolverRun r = run_program("/usr/bin/picosat", {"-n", path});
  return r.status;
}

bool every_line_is_comment_status_or_value(const std::string& out) {
  for (const std::string& line : split_lines(out))
    if (line.rfind("c ", 0) != 0 && line.rfind("s ", 0) != 0 && line.rfind("v ", 0) != 0)
      return false;
  return true;
}

// Units that propagation drives into a conflict, directly or through a
// chain of clauses that it shortens, end the run at once without a try.
TEST(UnitConflict, RefutedFormulasAreUnsatisfiable) {
  if (access("/usr/bin/picosat", X_OK) != 0) GTEST_SKIP() << "picosat is not installed";
  const char* const cases[] = {
      "p cnf 2 2\n1 0\n-1 0\n",
      "p cnf 3 3\n1 0\n-1 0\n2 3 0\n",
      "p cnf 4 4\n1 0\n-1 2 0\n-2 3 0\n-3 -1 0\n",
      // Through clauses of three and four literals, shortened one by one.
      "p cnf 5 6\n1 0\n2 0\n-1 -2 3 4 0\n-3 -1 5 0\n-4 0\n-5 0\n",
      // A repeated literal that turns false twice: a real conflict.
      "p cnf 3 3\n1 0\n-2 0\n-1 -1 2 0\n",
      // A tautology beside the real conflict changes nothing.
      "p cnf 3 5\n2 -1 1 0\n-2 0\n1 0\n-1 3 2 0\n-3 0\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    std::string path = write_file("refuted.cnf", text);
    ASSERT_EQ(picosat(path), 20);
    for (bool competition : {false, true}) {
      SolverRun r = competition ? run_args({"--competition", path}) : run_args({path});
      EXPECT_EQ(r.status, competition ? 20 : 0);
      std::vector<std::string> lines = split_lines(r.out);
      ASSERT_FALSE(lines.empty());
      EXPECT_LE(lines.size(), 4u) << r.out;
      EXPECT_EQ(lines[0], "c wants to fix a variable twice, forbid.");
      EXPECT_EQ(lines.back(), "s UNSATISFIABLE");
      EXPECT_TRUE(every_line_is_comment_status_or_value(r.out)) << r.out;
    }
  }
}

// The warning alone is no proof: a clause that holds a variable both ways
// can queue the literal that propagation has just made false.  Each file
// here warns; the answer must agree with picosat's.  A short budget bounds
// a formula whose refutation propagation cannot confirm.
TEST(UnitConflict, AWarningIsNoProof) {
  if (access("/usr/bin/picosat", X_OK) != 0) GTEST_SKIP() << "picosat is not installed";
  std::vector<std::string> cases = {
      "p cnf 2 3\n2 -1 1 0\n-2 0\n1 0\n",
      "p cnf 2 3\n2 1 -1 0\n-2 0\n-1 0\n",
      "p cnf 3 4\n3 -1 1 -1 0\n-3 0\n1 0\n2 -1 0\n",
      "p cnf 4 5\n3 4 1 -1 0\n-3 0\n-4 0\n1 0\n-2 -1 0\n",
  };
  // Small formulas of units, tautologies and repeated literals.
  uint64_t state = 12345;
  auto draw = [&state](int n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (int)((state >> 33) % (uint64_t)n);
  };
  while (cases.size() < 120) {
    int vars = 2 + draw(3), clauses = 3 + draw(4);
    std::string text = "p cnf " + std::to_string(vars) + " " + std::to_string(clauses) + "\n";
    for (int c = 0; c < clauses; c++) {
      int length = c < 2 ? 1 : 2 + draw(3);
      for (int j = 0; j < length; j++)
        text += std::to_string((1 + draw(vars)) * (draw(2) ? 1 : -1)) + " ";
      text += "0\n";
    }
    cases.push_back(text);
  }
  int warned = 0, false_alarms = 0;
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    std::string path = write_file("warned.cnf", text);
    SolverRun r = run_args({"--competition", "--tries=2", "--cutoff=10000", path});
    if (r.out.find("c wants to fix a variable twice, forbid.\n") == std::string::npos) continue;
    warned++;
    EXPECT_TRUE(every_line_is_comment_status_or_value(r.out)) << r.out;
    int expected = picosat(path);
    ASSERT_TRUE(expected == 10 || expected == 20);
    if (r.status == 10) {
      Cnf cnf;
      std::string error;
      ASSERT_TRUE(parse_cnf(text, cnf, error)) << error;
      EXPECT_EQ(check_output(cnf, without_comments(r.out)), "") << r.out;
    }
    if (expected == 10) {
      EXPECT_EQ(r.status, 10) << r.out;
    } else {
      EXPECT_NE(r.status, 10) << r.out;
    }
    if (expected == 10) false_alarms++;
  }
  // Both kinds are there: the hand-made false alarms, and real conflicts.
  EXPECT_GE(false_alarms, 4);
  EXPECT_GE(warned - false_alarms, 10);
}

TEST(EmptyClause, ReportedAsUnsatisfiable) {
  struct Case {
    const char* text;
    int first_empty;
  } cases[] = {
      {"p cnf 2 2\n0\n1 2 0\n", 0},
      {"p cnf 3 3\n1 2 0\n0\n-1 3 0\n", 1},
      // Units before it: propagation must not hide the empty clause.
      {"p cnf 3 4\n1 0\n-1 2 0\n2 3 -1 0\n0\n", 3},
      {"p cnf 3 4\n1 2 0\n-3 0\n0\n0\n", 2},
  };
  for (const Case& c : cases) {
    std::string path = write_file("empty.cnf", c.text);
    SolverRun run = run_solver(path, "1");
    std::vector<std::string> lines = split_lines(run.out);
    EXPECT_EQ(run.status, 0) << c.text;
    ASSERT_EQ(lines.size(), 2u) << c.text << run.out;
    std::string prefix = "c clause " + std::to_string(c.first_empty) + " is empty";
    EXPECT_EQ(lines[0].compare(0, prefix.size(), prefix), 0) << c.text << run.out;
    EXPECT_EQ(lines[1], "s UNSATISFIABLE") << c.text;
  }
}

TEST(NoClauses, EveryVariableIsPrintedTenPerLine) {
  for (int vars : {0, 3, 10, 12, 20, 25}) {
    std::string path =
        write_file("none.cnf", "p cnf " + std::to_string(vars) + " 0\n");
    Cnf cnf = read_or_fail(path);
    for (const char* seed : {"1", "2", "3"}) {
      SCOPED_TRACE(std::to_string(vars) + " variables, seed " + seed);
      SolverRun run = run_solver(path, seed);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(check_output(cnf, run.out), "") << run.out;
      // "s SATISFIABLE", then lines of ten values; the 0 ends the line of
      // the last values, or stands alone when the count is a multiple of 10.
      std::vector<std::string> lines = split_lines(run.out);
      ASSERT_EQ(lines.size(), 1 + vars / 10 + 1u) << run.out;
      EXPECT_EQ(lines[0], "s SATISFIABLE");
      for (size_t i = 1; i < lines.size(); i++) {
        size_t values = std::count(lines[i].begin(), lines[i].end(), ' ');
        bool last = i + 1 == lines.size();
        EXPECT_EQ(values, last ? vars % 10 + 1u : 10u) << lines[i];
        EXPECT_EQ(lines[i].back() == '0' && lines[i][lines[i].size() - 2] == ' ', last)
            << lines[i];
      }
    }
  }
}

TEST(Driver, UnopenableFileGivesOnlyTheMessageAndStatus255) {
  const std::string path = temp_dir().path("does-not-exist.cnf");
  SolverRun run = run_solver(path, "1");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "Invalid filename: " + path + "\n");
}

}  // namespace
