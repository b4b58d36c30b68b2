// The endings of a run with the complete engine: the time limit, SIGTERM
// and SIGINT while the engine searches, and SIGKILL of the run.  The run
// must end as every run ends, and the engine's process must be gone.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "dimacs_check.h"
#include "engine.h"
#include "temp_dir.h"

namespace {

// Minutes of search for the engine, so every ending below comes while it
// searches.
std::string hard_formula(const TempDir& dir) { return dir.write("hole11.cnf", pigeonhole(11)); }

// The engine's pid from the "c cdcl: engine pid N" line of a verbose run.
int engine_pid(RunningProgram& run) {
  const std::string key = "c cdcl: engine pid ";
  for (size_t want = 1; want < 4096; want += 8) {
    const std::string& out = run.read_output(want);
    size_t at = out.find(key);
    if (at != std::string::npos && out.find('\n', at) != std::string::npos)
      return std::stoi(out.substr(at + key.size()));
    if (out.size() < want) break;  // the output ended
  }
  return -1;
}

// Whether the process is still there and not a zombie.
bool alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  if (text.empty()) return false;
  size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

bool gone_within(int pid, double seconds) {
  for (double waited = 0; waited < seconds; waited += 0.02) {
    if (!alive(pid)) return true;
    struct timespec pause = {0, 20000000};
    nanosleep(&pause, nullptr);
  }
  return !alive(pid);
}

class CdclEndings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!engine_built()) GTEST_SKIP() << ENGINE_MISSING;
  }
  TempDir dir{"cdcl-endings"};
  RunOptions quick() {
    RunOptions o;
    o.timeout_seconds = 60;
    o.leak_check = false;
    return o;
  }
};

TEST_F(CdclEndings, SignalsStopTheEngineAndEndTheRunBySignal) {
  std::string file = hard_formula(dir);
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    RunningProgram run(CDCL_RUN_BINARY, {"-v", file, "1"}, quick());
    int pid = engine_pid(run);
    ASSERT_GT(pid, 0);
    struct timespec pause = {0, 300000000};  // well into the search
    nanosleep(&pause, nullptr);
    ASSERT_TRUE(alive(pid));
    run.send_signal(sig);
    SolverRun r = run.finish();
    EXPECT_EQ(r.signal, sig);
    EXPECT_NE(r.out.find("\nc cdcl: conflicts "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 10), "s UNKNOWN\n");
    EXPECT_FALSE(alive(pid)) << "the engine outlived the run";
  }
}

TEST_F(CdclEndings, TimeLimitEndsWithUnknownAndStatusZero) {
  RunningProgram run(CDCL_RUN_BINARY, {"-v", "-t", "0.5", hard_formula(dir), "1"}, quick());
  int pid = engine_pid(run);
  ASSERT_GT(pid, 0);
  SolverRun r = run.finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(r.out.size() - 10), "s UNKNOWN\n");
  EXPECT_FALSE(alive(pid));
}

TEST_F(CdclEndings, KilledRunTakesTheEngineWithIt) {
  RunningProgram run(CDCL_RUN_BINARY, {"-v", hard_formula(dir), "1"}, quick());
  int pid = engine_pid(run);
  ASSERT_GT(pid, 0);
  run.send_signal(SIGKILL);
  SolverRun r = run.finish();
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_TRUE(gone_within(pid, 5)) << "the engine went on after its parent died";
}

}  // namespace
