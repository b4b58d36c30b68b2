// The solver binary stopped by signals: the run ends by the signal with
// "s UNKNOWN", except that a model being printed is finished first.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dimacs_check.h"
#include "planted.h"
#include "temp_dir.h"

namespace {

const TempDir& temp_dir() {
  static TempDir dir("solver-endings");
  return dir;
}

RunOptions within_a_minute() {
  RunOptions options;
  options.timeout_seconds = 60;
  return options;
}

// Every clause over three variables: no model, and every try runs its
// whole budget, so only a signal ends the run.
const char* const kNoModel =
    "p cnf 3 8\n1 2 3 0\n1 2 -3 0\n1 -2 3 0\n1 -2 -3 0\n"
    "-1 2 3 0\n-1 2 -3 0\n-1 -2 3 0\n-1 -2 -3 0\n";

TEST(Signals, StopARunWithUnknownAndEndByTheSignal) {
  std::string file = temp_dir().write("no_model.cnf", kNoModel);
  for (int sig : {SIGTERM, SIGINT, SIGXCPU}) {
    RunningProgram child(SOLVER_BINARY, {file, "1"}, within_a_minute());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    child.send_signal(sig);
    SolverRun e = child.finish();
    ASSERT_FALSE(e.timed_out) << sig;
    EXPECT_EQ(e.signal, sig);
    EXPECT_EQ(e.out, "s UNKNOWN\n") << sig;
  }
}

// A model larger than the pipe: the solver blocks inside it until the
// reader goes on.  A signal that arrives then lets it finish the model,
// adds no second status line, and ends the run.
TEST(Signals, AModelBeingPrintedIsFinishedFirst) {
  PlantedOptions options{60000, 200000};
  options.seed = 5;
  std::string file = temp_dir().write("large.cnf", planted_cnf(options));
  Cnf cnf;
  std::string error;
  ASSERT_TRUE(read_cnf(file, cnf, error)) << error;

  RunningProgram child(SOLVER_BINARY, {file, "2"}, within_a_minute());
  std::string start = child.read_output(4096).substr(0, 200);
  ASSERT_EQ(start.rfind("s SATISFIABLE\n", 0), 0u) << start;
  // Give the solver time to fill the pipe and block in the model.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  child.send_signal(SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  SolverRun e = child.finish();
  ASSERT_FALSE(e.timed_out);
  EXPECT_EQ(e.signal, SIGTERM);
  EXPECT_EQ(check_output(cnf, e.out), "");
  EXPECT_EQ(e.out.find("s UNKNOWN"), std::string::npos);
}

}  // namespace
