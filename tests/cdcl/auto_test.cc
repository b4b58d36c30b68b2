// --walk=auto's turns of its walk and the complete engine, end to end: the
// member that answers each kind of file, its answer as its own single run
// gives it, the same output twice; the endings while either member has
// its turn; and a solver whose engine is missing.  Every model is checked
// by the tests' own checker against the file as it stands.
#include <signal.h>
#include <time.h>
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

SolverRun solver(const std::vector<std::string>& args) {
  return run_program(SOLVER_BINARY, args, quick());
}

std::string generated(const std::string& program, const std::vector<std::string>& args) {
  SolverRun r = run_program(std::string(GEN_BIN_DIR) + "/" + program, args, quick());
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// The summary's "turns ...; W answered" line of a verbose run, or "".
std::string turns_line(const std::string& out) {
  size_t at = out.find("c summary: turns ");
  return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST(AutoTurns, EachFileIsAnsweredByItsMember) {
  SKIP_WITHOUT_ENGINE();
  TempDir dir("auto-turns");
  struct Case {
    const char* name;
    std::string path;
    const char* member;  // the walk its single run is, as --walk takes it
    const char* status;
    bool engine_turns;   // the engine had turns
  };
  const Case cases[] = {
      // prob answers at once: the engine never starts.
      {"uf250-01, answered in the first turn", data("real/uf250-01.cnf"), "prob",
       "s SATISFIABLE", false},
      // Uniform random 3-SAT near the threshold: the engine takes turns,
      // the prob walk answers.
      {"random 3-SAT of 500 variables",
       dir.write("u3.cnf", generated("gen_ksat", {"500", "2130", "3", "1"})), "prob",
       "s SATISFIABLE", true},
      // Factoring: a structured formula the engine answers at once and cc
      // takes seconds for.
      {"factoring 12 by 12 bits",
       dir.write("factor.cnf", generated("gen_factor", {"12", "12", "2"})), "cdcl",
       "s SATISFIABLE", true},
      {"hole6, no model", data("real/hole6.cnf"), "cdcl", "s UNSATISFIABLE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SolverRun verbose = solver({"-v", "--walk=auto", c.path, "3"});
    std::string turns = turns_line(verbose.out);
    EXPECT_NE(turns.find(std::string("; ") + c.member + " answered"), std::string::npos)
        << verbose.out;
    EXPECT_EQ(turns.find("cdcl ") != std::string::npos, c.engine_turns) << turns;
    EXPECT_EQ(verbose.out.find("c summary: engine ") != std::string::npos, c.engine_turns);

    SolverRun first = solver({"--walk=auto", c.path, "3"});
    SolverRun second = solver({"--walk=auto", c.path, "3"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, second.out);
    ASSERT_EQ(first.out.rfind(std::string(c.status) + "\n", 0), 0u) << first.out;
    // Each member runs its own single run's course.
    EXPECT_EQ(first.out, solver({std::string("--walk=") + c.member, c.path, "3"}).out);
    if (std::string(c.status) == "s SATISFIABLE") {
      Cnf cnf;
      std::string error;
      ASSERT_TRUE(parse_cnf(file_text(c.path), cnf, error)) << error;
      EXPECT_EQ(check_output(cnf, first.out), "");
    }
    SolverRun competition = solver({"--competition", "-n", "--walk=auto", c.path, "3"});
    EXPECT_EQ(competition.status, std::string(c.status) == "s SATISFIABLE" ? 10 : 20);
  }
}

void pause_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000};
  nanosleep(&t, nullptr);
}

// Waits up to ten seconds for the turn: the engine searching while the
// solver waits for it, or the engine paused while the walk flips.
bool reached_turn(int solver, int engine, bool engines_turn) {
  for (int looks = 0; looks < 10000; looks++) {
    char s = process_state(solver), e = process_state(engine);
    if (engines_turn ? e == 'R' && s == 'S' : e == 'S' && s == 'R') return true;
    pause_ms(1);
  }
  return false;
}

// A formula that neither member answers in minutes: a pigeonhole formula
// of 11 holes, mostly binary, where the prob walk takes turns with the
// engine.  Every ending stops whichever member has its turn, and leaves
// one status line and no process.
TEST(AutoTurns, EndingsInEitherMembersTurn) {
  SKIP_WITHOUT_ENGINE();
  TempDir dir("auto-endings");
  std::string file = dir.write("hole11.cnf", pigeonhole(11));
  for (bool engines_turn : {true, false}) {
    for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
      SCOPED_TRACE(std::string(engines_turn ? "the engine's turn, " : "the walk's turn, ") +
                   strsignal(sig));
      RunOptions o = quick();
      o.own_group = true;
      RunningProgram run(SOLVER_BINARY, {"--walk=auto", file, "1"}, o);
      int engine = engine_of_child();
      ASSERT_GT(engine, 0);
      ASSERT_TRUE(reached_turn(run.pid(), engine, engines_turn));
      run.send_signal(sig);
      SolverRun r = run.finish();
      EXPECT_EQ(r.signal, sig);
      EXPECT_EQ(r.out, sig == SIGKILL ? "" : "s UNKNOWN\n");
      EXPECT_TRUE(gone_within(engine, 5)) << "the engine outlived the run";
      EXPECT_TRUE(group_gone_within(run.pid(), 5));
    }
  }
  // The time limit, with the summary of -v: whichever member's turn it
  // falls in, the run ends at it with status 0.
  for (const char* limit : {"0.7", "1.3"}) {
    SCOPED_TRACE(std::string("-t ") + limit);
    RunningProgram run(SOLVER_BINARY, {"-v", "-t", limit, "--walk=auto", file, "1"}, quick());
    int engine = engine_of_child();
    ASSERT_GT(engine, 0);
    SolverRun r = run.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("c summary: stopped by the time limit"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("c summary: turns prob "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 10), "s UNKNOWN\n");
    EXPECT_EQ(r.out.find("s UNKNOWN"), r.out.size() - 10) << "a second status line";
    EXPECT_TRUE(gone_within(engine, 5));
  }
}

// Without the engine beside the solver, auto is its walk alone, and -v
// says why.
TEST(AutoTurns, WithoutTheEngineTheWalkRunsAlone) {
  TempDir dir("auto-alone");
  std::string alone = dir.path("solver");
  std::filesystem::copy_file(SOLVER_BINARY, alone);
  std::string file = data("real/hole6.cnf");
  std::vector<std::string> budgets = {"--cutoff=20000", "--tries=3"};
  auto args = [&](const std::string& walk, bool verbose) {
    std::vector<std::string> a = budgets;
    a.push_back("--walk=" + walk);
    if (verbose) a.push_back("-v");
    a.insert(a.end(), {file, "2"});
    return a;
  };
  SolverRun r = run_program(alone, args("auto", true), quick());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("; no turns, no complete engine: " +
                       std::filesystem::canonical(dir.path()).string() + "/solver-cdcl is not there"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(run_program(alone, args("auto", false), quick()).out,
            run_program(alone, args("prob:restarts", false), quick()).out);
}

}  // namespace
