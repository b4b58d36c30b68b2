// --walk=auto through the solver binary: the walk it chooses on generated
// formulas of every kind it tells apart, the reason -v gives, and output
// byte for byte that of the single run of the member that answered (the
// chosen walk, or the complete engine in its turns) for the same seed and
// budgets, or the chosen walk's when none did.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dimacs_check.h"
#include "temp_dir.h"

namespace {

TempDir& dir() {
  static TempDir d("solver-auto");
  return d;
}

// Uniform random k-SAT from the benchmark's generator.
std::string ksat(int vars, int clauses, int k, int seed) {
  SolverRun run = run_program(std::string(GEN_BIN_DIR) + "/gen_ksat",
                              {std::to_string(vars), std::to_string(clauses), std::to_string(k),
                               std::to_string(seed)});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// The header of a DIMACS text with `more` clauses and `extra` variables
// added, for the clauses appended after it.
std::string widened(const std::string& text, int extra, int more) {
  size_t p = text.find("p cnf ");
  size_t end = text.find('\n', p);
  int vars = 0, clauses = 0;
  sscanf(text.c_str() + p, "p cnf %d %d", &vars, &clauses);
  return text.substr(0, p) + "p cnf " + std::to_string(vars + extra) + " " +
         std::to_string(clauses + more) + text.substr(end);
}

std::string chosen_line(const std::string& out) {
  size_t p = out.find("c walk auto chose ");
  return p == std::string::npos ? "" : out.substr(p, out.find('\n', p) - p);
}

// The member named in the summary's "turns ...; W answered", or "" for
// no answer.
std::string answering_member(const std::string& out) {
  size_t at = out.find("c summary: turns ");
  if (at == std::string::npos) return "";
  std::string line = out.substr(at, out.find('\n', at) - at);
  size_t end = line.rfind(" answered");
  if (end == std::string::npos) return "";
  size_t begin = line.rfind("; ", end) + 2;
  return line.substr(begin, end - begin);
}

// A graph colouring near its threshold from the benchmark's generator.
std::string colouring(int vertices, int colours, int edges, int seed) {
  SolverRun run = run_program(std::string(GEN_BIN_DIR) + "/gen_colour",
                              {std::to_string(vertices), std::to_string(colours),
                               std::to_string(edges), std::to_string(seed)});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

TEST(WalkAuto, ChoosesByShapeAndAnswersAsItsMember) {
  struct Case {
    const char* name;
    std::string text;
    const char* walk;  // the chosen walk as --walk takes it
    const char* reason;  // a part of the -v line
  };
  // 100 units of variables that no clause holds: propagation fixes them,
  // and the ratio is that of the variables the clauses hold.
  std::string fresh_units = widened(ksat(100, 426, 3, 4), 100, 100);
  for (int v = 101; v <= 200; v++) fresh_units += std::to_string(v) + " 0\n";
  // One unit on a variable of the clauses shortens some of them.
  std::string shortening = widened(ksat(100, 426, 3, 4), 0, 1) + "-7 0\n";
  std::string mixed = widened(ksat(100, 420, 3, 5), 0, 1) + "1 -2 0\n";
  std::string long_clauses;
  {
    // 40 clauses of 16 literals over 20 variables, far below 16-SAT's
    // threshold.
    long_clauses = "p cnf 20 40\n";
    for (int c = 0; c < 40; c++) {
      for (int j = 0; j < 16; j++)
        long_clauses += std::to_string(((c + j) % 20 + 1) * ((c >> (j % 5)) & 1 ? -1 : 1)) + " ";
      long_clauses += "0\n";
    }
  }
  const Case cases[] = {
      {"3-SAT at 4.26", ksat(200, 852, 3, 1), "prob", "every live clause has 3 literals"},
      {"3-SAT at 2.0", ksat(200, 400, 3, 1), "cc", "outside"},
      {"3-SAT at 6.0", ksat(100, 600, 3, 2), "cc", "outside"},
      {"5-SAT at 21", ksat(60, 1260, 5, 1), "prob", "within"},
      {"5-SAT at 10", ksat(60, 600, 5, 2), "cc", "outside"},
      {"7-SAT at 87.5", ksat(40, 3500, 7, 1), "prob", "within"},
      {"7-SAT at 25", ksat(40, 1000, 7, 3), "cc", "outside"},
      {"2-SAT", ksat(100, 100, 2, 1), "prob:norestarts", "100% of the live clauses have 2 literals"},
      {"3-colouring", colouring(200, 3, 470, 1), "prob:norestarts", "the longest 3"},
      {"5-colouring", colouring(60, 5, 400, 1), "prob:restarts", "the longest 5"},
      {"mixed lengths", mixed, "cc", "live clauses of 2 to 3 literals"},
      {"long clauses", long_clauses, "cc", "every live clause has 16 literals"},
      {"units of unused variables", fresh_units, "prob", "426 clauses over 100 variables"},
      {"a unit that shortens clauses", shortening, "cc", "live clauses of 2 to 3 literals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir().write(std::string(c.name) + ".cnf", c.text);
    const std::vector<std::string> budgets = {"--cutoff=30000", "--tries=2"};
    auto run = [&](const std::string& walk, bool verbose) {
      std::vector<std::string> args = budgets;
      args.push_back("--walk=" + walk);
      if (verbose) args.push_back("-v");
      args.push_back(path);
      args.push_back("3");
      return run_args(args);
    };
    SolverRun verbose = run("auto", true);
    std::string line = chosen_line(verbose.out);
    std::string walk_name = std::string(c.walk).substr(0, std::string(c.walk).find(':'));
    EXPECT_EQ(line.rfind("c walk auto chose " + walk_name + ": ", 0), 0u) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    std::string member = answering_member(verbose.out);
    SolverRun automatic = run("auto", false);
    SolverRun single = run(member == "cdcl" ? "cdcl" : c.walk, false);
    EXPECT_EQ(automatic.status, 0);
    EXPECT_EQ(automatic.out, single.out) << "answered by " << (member.empty() ? "none" : member);
    Cnf cnf;
    std::string error;
    ASSERT_TRUE(parse_cnf(c.text, cnf, error)) << error;
    if (automatic.out.rfind("s SATISFIABLE", 0) == 0) {
      EXPECT_EQ(check_output(cnf, automatic.out), "");
    }
  }
}

// Where the budgets end the run inside the walk's first turn, auto's -v
// summary tells the fewest as the chosen walk alone does: the same count
// and try, "after" and the same step where the walk knows the step, and
// "within" where it knows only the chunk.
TEST(WalkAuto, TheFewestAsTheChosenWalkTellsIt) {
  const std::string data = TEST_DATA_DIR;
  struct Case {
    const char* file;
    const char* walk;
    const char* how;
  } cases[] = {
      {"dubois20.cnf", "cc", " after "},
      {"hole6.cnf", "prob:restarts", " within "},
  };
  auto fewest = [](const std::string& out) {
    for (const std::string& line : split_lines(out))
      if (line.rfind("c summary: fewest unsatisfied", 0) == 0) return line;
    return std::string();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = {"-v", "--cutoff=3000", "--tries=2"};
    std::vector<std::string> alone = args, automatic = args;
    alone.push_back(std::string("--walk=") + c.walk);
    automatic.push_back("--walk=auto");
    for (auto* a : {&alone, &automatic}) {
      a->push_back(data + "/real/" + c.file);
      a->push_back("5");
    }
    SolverRun single = run_args(alone), turns = run_args(automatic);
    std::string line = fewest(single.out);
    ASSERT_NE(line, "") << single.out;
    size_t how = line.find(c.how);
    ASSERT_NE(how, std::string::npos) << single.out;
    // "within" names the end of the chunk where the fewest was seen, and
    // chunks are sized by the clock: only the words before it repeat.
    if (std::string(c.how) == " within ") line.resize(how + strlen(c.how));
    EXPECT_EQ(fewest(turns.out).substr(0, line.size()), line) << turns.out;
  }
}

}  // namespace
