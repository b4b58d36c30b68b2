// The endings of a run of the walk cdcl while the engine searches: the
// time limit, SIGTERM, SIGINT and SIGXCPU to the solver, with and without
// -v, a signal to the engine alone, and SIGKILL of the run.  The run must
// end as every run ends, and the engine's process must be gone.
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dimacs_check.h"
#include "engine.h"
#include "temp_dir.h"

namespace {

class CdclEndings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!engine_built()) GTEST_SKIP() << ENGINE_MISSING;
    // Minutes of search for the engine, so every ending below comes while
    // it searches.
    file = dir.write("hole11.cnf", pigeonhole(11));
  }
  TempDir dir{"cdcl-endings"};
  std::string file;
  std::vector<std::string> args(bool verbose) const {
    std::vector<std::string> a = {"--walk=cdcl", file, "1"};
    if (verbose) a.insert(a.begin(), "-v");
    return a;
  }
};

void pause_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000};
  nanosleep(&t, nullptr);
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(CdclEndings, SignalsStopTheEngineAndEndTheRunBySignal) {
  for (int sig : {SIGTERM, SIGINT, SIGXCPU}) {
    for (bool verbose : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (verbose ? " with -v" : ""));
      RunningProgram run(SOLVER_BINARY, args(verbose), quick());
      int pid = engine_of_child();
      ASSERT_GT(pid, 0);
      pause_ms(200);  // well into the search
      ASSERT_TRUE(alive(pid));
      run.send_signal(sig);
      SolverRun r = run.finish();
      EXPECT_EQ(r.signal, sig);
      EXPECT_TRUE(ends_with(r.out, "s UNKNOWN\n")) << r.out;
      if (verbose) {
        // The engine was stopped, not killed: it came back with its figures.
        EXPECT_NE(r.out.find("c summary: stopped by signal " + std::to_string(sig)),
                  std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("c summary: engine conflicts 0,"), std::string::npos) << r.out;
      } else {
        EXPECT_EQ(r.out, "s UNKNOWN\n");
      }
      EXPECT_FALSE(alive(pid)) << "the engine outlived the run";
    }
  }
}

// Past a second, so that -v gives a progress line: the engine counts no
// unsatisfied clauses, and the line shows none.
TEST_F(CdclEndings, TimeLimitEndsWithUnknownAndStatusZero) {
  std::vector<std::string> a = args(true);
  a.insert(a.begin(), {"-t", "1.2"});
  RunningProgram run(SOLVER_BINARY, a, quick());
  int pid = engine_of_child();
  ASSERT_GT(pid, 0);
  SolverRun r = run.finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("c summary: stopped by the time limit"), std::string::npos) << r.out;
  // The engine's progress counts its conflicts, not flips it does not make.
  EXPECT_NE(r.out.find("c progress: try 1, conflicts "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("c progress: try 1, flips"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("fewest unsat"), std::string::npos) << r.out;
  EXPECT_TRUE(ends_with(r.out, "s UNKNOWN\n")) << r.out;
  EXPECT_FALSE(alive(pid));
}

// An ending signal that reaches the engine alone (its own CPU-time limit
// sends SIGXCPU to it only) ends the run as if it had reached the solver;
// an engine that dies is an error, never an answer.
TEST_F(CdclEndings, TheEngineStoppedOrKilledAlone) {
  const struct {
    int sig;
    int run_signal, status;
    const char* last_line;
  } cases[] = {
      {SIGXCPU, SIGXCPU, -1, "s UNKNOWN\n"},
      {SIGTERM, SIGTERM, -1, "s UNKNOWN\n"},
      {SIGKILL, 0, 255, "c error: the complete engine was killed by signal 9\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    RunningProgram run(SOLVER_BINARY, args(false), quick());
    int pid = engine_of_child();
    ASSERT_GT(pid, 0);
    pause_ms(100);
    kill(pid, c.sig);
    SolverRun r = run.finish();
    EXPECT_EQ(r.signal, c.run_signal);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.last_line);
    EXPECT_FALSE(alive(pid));
  }
}

TEST_F(CdclEndings, KilledRunTakesTheEngineWithIt) {
  RunningProgram run(SOLVER_BINARY, args(false), quick());
  int pid = engine_of_child();
  ASSERT_GT(pid, 0);
  run.send_signal(SIGKILL);
  SolverRun r = run.finish();
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_TRUE(gone_within(pid, 5)) << "the engine went on after its parent died";
}

}  // namespace
