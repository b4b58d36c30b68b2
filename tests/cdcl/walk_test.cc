// The solver with --walk=cdcl end to end: every model checked by the
// tests' own checker against the file as it stands, every "no model" on a
// file known to have none, the same output for the same seed, the engine's
// figures in the summary, and a build whose engine is missing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dimacs_check.h"
#include "engine.h"
#include "temp_dir.h"

namespace {

SolverRun cdcl(const std::vector<std::string>& args) {
  std::vector<std::string> a = {"--walk=cdcl"};
  a.insert(a.end(), args.begin(), args.end());
  return run_program(SOLVER_BINARY, a, quick());
}

struct Case {
  const char* name;
  std::string path;
};

// Files with a model: units that fix variables and shorten clauses (qg3-08,
// par8-2 and the small ones), a tautology, units that leave no live clause,
// a conflict warning on a formula that has models, and one read as is.
// --cutoff and --tries bound only walks that flip: given, they change
// nothing here.
TEST(CdclWalk, ModelsPassTheIndependentCheck) {
  SKIP_WITHOUT_ENGINE();
  TempDir dir("cdcl-walk");
  const std::vector<Case> cases = {
      {"qg3-08 (141 units)", data("real/qg3-08.cnf")},
      {"par8-2 (43 units)", data("real/par8-2.cnf")},
      {"aim-50-2_0 (tautology)", data("real/aim-50-2_0-yes1-1.cnf")},
      {"ais8", data("real/ais8.cnf")},
      {"units shorten clauses",
       dir.write("a.cnf", "p cnf 6 6\n1 0\n-1 2 3 0\n-1 -2 4 0\n-4 5 -1 0\n-2 -3 0\n5 6 -1 0\n")},
      {"units fix every variable", dir.write("b.cnf", "p cnf 4 4\n1 0\n-1 2 0\n-2 -3 0\n3 4 -1 0\n")},
      {"warning without a conflict", dir.write("c.cnf", "p cnf 2 3\n2 -1 1 0\n-2 0\n1 0\n")},
      {"no clauses", dir.write("d.cnf", "p cnf 12 0\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cnf cnf;
    std::string error;
    ASSERT_TRUE(read_cnf(c.path, cnf, error)) << error;
    SolverRun r = cdcl({"--cutoff=0", "--tries=1", c.path, "1"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(check_output(cnf, r.out), "") << r.out.substr(0, 300);
  }
}

TEST(CdclWalk, NoModelOnUnsatisfiableFiles) {
  SKIP_WITHOUT_ENGINE();
  TempDir dir("cdcl-walk");
  // Unsatisfiable by their source, by construction, and by a chain of
  // units that propagation finds in conflict.
  const std::vector<Case> cases = {
      {"uuf50-01", data("real/uuf50-01.cnf")},
      {"hole6", data("real/hole6.cnf")},
      {"dubois20", data("real/dubois20.cnf")},
      {"pigeonhole 7", dir.write("php7.cnf", pigeonhole(7))},
      {"units in conflict", dir.write("u.cnf", "p cnf 3 4\n1 0\n-1 2 0\n-2 0\n2 3 0\n")},
  };
  for (const Case& c : cases) {
    for (bool competition : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (competition ? " --competition" : ""));
      SolverRun r = competition ? cdcl({"--competition", c.path}) : cdcl({c.path});
      EXPECT_EQ(r.status, competition ? 20 : 0);
      std::vector<std::string> lines = split_lines(r.out);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), "s UNSATISFIABLE");
      for (size_t i = 0; i + 1 < lines.size(); i++) EXPECT_EQ(lines[i].rfind("c ", 0), 0u) << r.out;
    }
  }
}

// The seed sets the engine's: the same seed gives the same output and the
// same search, another seed another search (its figures differ).
TEST(CdclWalk, SameSeedSameRun) {
  SKIP_WITHOUT_ENGINE();
  TempDir dir("cdcl-walk");
  SolverRun a = cdcl({data("real/qg3-08.cnf"), "5"});
  SolverRun b = cdcl({data("real/qg3-08.cnf"), "5"});
  EXPECT_EQ(a.out, b.out);
  ASSERT_EQ(a.out.rfind("s SATISFIABLE\n", 0), 0u) << a.out;

  std::string php = dir.write("php7.cnf", pigeonhole(7));
  auto search_of = [&](const char* seed) {
    std::string out = cdcl({"-v", php, seed}).out;
    size_t at = out.find("c summary: engine conflicts ");
    EXPECT_NE(at, std::string::npos) << out;
    // conflicts, decisions and propagations; the rate and the time vary
    size_t counts_end = out.find(',', out.find("propagations ", at));
    return out.substr(at, counts_end - at);
  };
  std::string first = search_of("1");
  EXPECT_EQ(search_of("1"), first);
  EXPECT_NE(search_of("0"), first);
}

// -v: which engine runs, no flip budgets, and the engine's figures in the
// summary before the status line.
TEST(CdclWalk, VerboseNamesTheEngineAndGivesItsFigures) {
  SKIP_WITHOUT_ENGINE();
  SolverRun r = cdcl({"-v", data("real/hole6.cnf")});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("c walk cdcl: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("c no flip budgets for this walk"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("c cdcl engine: " + std::filesystem::canonical(SOLVER_CDCL_BINARY).string()),
            std::string::npos) << r.out;
  std::vector<std::string> lines = split_lines(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "s UNSATISFIABLE");
  const std::string& figures = lines[lines.size() - 2];
  long long conflicts = -1, decisions = -1, propagations = -1;
  ASSERT_EQ(sscanf(figures.c_str(),
                   "c summary: engine conflicts %lld, decisions %lld, propagations %lld,",
                   &conflicts, &decisions, &propagations),
            3)
      << figures;
  EXPECT_GT(conflicts, 0);
  EXPECT_GT(propagations, decisions);
  EXPECT_NE(figures.find(" propagations/s, engine search "), std::string::npos) << figures;
}

// A solver whose engine is not beside it (a build without libcadical-dev,
// or a copy of the program alone) says so in one line, status 255.
TEST(CdclWalk, MissingEngineIsOneErrorLine) {
  TempDir dir("cdcl-walk");
  std::string alone = dir.path("solver");
  std::filesystem::copy_file(SOLVER_BINARY, alone);
  SolverRun r = run_program(alone, {"--walk=cdcl", data("real/uf20-01.cnf")}, quick());
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "c error: no complete engine: " +
                       std::filesystem::canonical(dir.path()).string() +
                       "/solver-cdcl is not there (it is built with libcadical-dev)\n");
}

}  // namespace
