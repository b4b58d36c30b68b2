// The solver binary stopped by signals: the run ends by the signal with
// "s UNKNOWN", except that a model being printed is finished first.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dimacs_check.h"
#include "planted.h"
#include "proc_state.h"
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

// An ending signal that waits together with the time limit's SIGALRM ends
// the run by itself, whichever of them the kernel hands over first (the
// lower number: SIGINT before SIGALRM, SIGALRM before SIGTERM and SIGXCPU).
// The run is stopped until both wait, then let go.
// Both while the run searches and while it still reads (a FIFO that this
// test holds open, with half a formula in it).
TEST(Signals, AnEndingSignalWinsOverTheTimeLimitWaitingWithIt) {
  std::string file = temp_dir().write("no_model.cnf", kNoModel);
  std::string fifo = temp_dir().path() + "/reading.cnf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int hold = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(hold, 0);
  ASSERT_EQ(write(hold, "p cnf 3 8\n1 2", 14), 14);
  for (const std::string& path : {file, fifo})
  for (int sig : {SIGTERM, SIGINT, SIGXCPU}) {
    SCOPED_TRACE(path + " " + std::to_string(sig));
    // Its first -v line comes after the time limit is armed.  The test
    // sends the limit's SIGALRM itself, as the timer would, so that both
    // wait at a moment of its choosing.
    RunningProgram child(SOLVER_BINARY, {"-v", "-t", "100", path, "1"}, within_a_minute());
    ASSERT_NE(child.read_output(1), "");
    child.send_signal(SIGSTOP);
    ASSERT_TRUE(wait_until([&] { return state_of(child.pid()) == 'T'; }));
    child.send_signal(SIGALRM);
    ASSERT_TRUE(wait_until([&] { return is_pending(child.pid(), SIGALRM); }));
    child.send_signal(sig);
    ASSERT_TRUE(wait_until([&] { return is_pending(child.pid(), sig); }));
    child.send_signal(SIGCONT);
    SolverRun e = child.finish();
    ASSERT_FALSE(e.timed_out);
    EXPECT_EQ(e.signal, sig);
    EXPECT_EQ(e.out.find("stopped by the time limit"), std::string::npos) << e.out;
    EXPECT_TRUE(e.out.size() >= 10 && e.out.substr(e.out.size() - 10) == "s UNKNOWN\n") << e.out;
  }
  close(hold);
}

// Ended by its signal, the run leaves no core file, also where core files
// are enabled (SIGXCPU's default action writes one).
TEST(Signals, NoCoreFile) {
  std::ifstream pattern_file("/proc/sys/kernel/core_pattern");
  std::string pattern;
  std::getline(pattern_file, pattern);
  if (pattern.empty() || pattern[0] == '|' || pattern.find('/') != std::string::npos)
    GTEST_SKIP() << "core files do not go to the working folder here: " << pattern;
  struct rlimit old_limit, unlimited;
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &old_limit), 0);
  unlimited = {old_limit.rlim_max, old_limit.rlim_max};
  if (unlimited.rlim_max == 0) GTEST_SKIP() << "core files are disabled for good here";
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &unlimited), 0);
  TempDir cores("solver-cores");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string file = temp_dir().write("no_model_cores.cnf", kNoModel);
  ASSERT_EQ(chdir(cores.path().c_str()), 0);
  for (int sig : {SIGXCPU, SIGINT, SIGTERM}) {
    RunningProgram child(SOLVER_BINARY, {file, "1"}, within_a_minute());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    child.send_signal(sig);
    SolverRun e = child.finish();
    EXPECT_EQ(e.signal, sig);
  }
  ASSERT_EQ(chdir(cwd), 0);
  setrlimit(RLIMIT_CORE, &old_limit);
  std::vector<std::string> left;
  if (DIR* dir = opendir(cores.path().c_str())) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') left.push_back(entry->d_name);
    closedir(dir);
  }
  EXPECT_TRUE(left.empty()) << left.size() << " files, the first " << left[0];
}

// Three variables in 200,000 binary clauses each, and every clause over
// the three: no model, and every flip of the three walks 200,000 clauses.
std::string heavy_flips() {
  const int n = 200000;
  std::string text = "p cnf " + std::to_string(3 + n) + " " + std::to_string(3 * n + 8) + "\n";
  for (int x = 1; x <= 3; x++)
    for (int i = 0; i < n; i++) text += std::to_string(x) + " " + std::to_string(4 + i) + " 0\n";
  text += std::string(kNoModel).substr(std::string(kNoModel).find('\n') + 1);
  return text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The sanitizer build makes every flip several times dearer.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSlowdown = 4;
#else
constexpr double kSlowdown = 1;
#endif

// How late a stop may come: a few flips of the file below (about 4 ms
// each), and what a busy machine adds before the process runs at all (0.15
// s at a load of twice the cores, near 0.6 s at three times).  A stop that
// waited for the end of a chunk of flips, up to 65536 of them, would be
// minutes late.
constexpr double kLate = 0.6 * kSlowdown;

// However dear a flip, the time limit and a signal stop the search within
// milliseconds of search time.
TEST(Signals, StopInTimeWhenFlipsAreDear) {
  std::string file = temp_dir().write("heavy.cnf", heavy_flips());
  RunOptions options = within_a_minute();
  options.leak_check = false;
  auto start = std::chrono::steady_clock::now();
  SolverRun limited = run_args({"-t", "0.5", file}, options);
  double seconds = seconds_since(start);
  EXPECT_EQ(limited.status, 0);
  EXPECT_EQ(limited.out, "s UNKNOWN\n");
  EXPECT_LT(seconds, 0.5 + kLate);

  RunningProgram child(SOLVER_BINARY, {"-v", file}, options);
  std::string out;
  while ((out = child.read_output(out.size() + 1)).find("c seed ") == std::string::npos)
    ASSERT_LT(seconds_since(start), 30) << out;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto signalled = std::chrono::steady_clock::now();
  child.send_signal(SIGTERM);
  SolverRun e = child.finish();
  double late = seconds_since(signalled);
  EXPECT_EQ(e.signal, SIGTERM);
  EXPECT_NE(e.out.find("c summary: stopped by signal 15\n"), std::string::npos) << e.out;
  EXPECT_LT(late, kLate);
}

// Every clause over the three variables, and each of the three in 100,000
// clauses "x v" and 100,000 clauses "-x w" with fresh v and w: the walks
// first flip the fresh variables, a clause each, and then the three, each
// flip of whom walks 200,000 clauses.  Chunks sized from the cheap flips
// (tens of thousands of them) then took seconds to tens of seconds.
std::string mixed_flips() {
  const int n = 100000;
  std::string text = "p cnf " + std::to_string(3 + 6 * n) + " " + std::to_string(6 * n + 8) + "\n";
  text += std::string(kNoModel).substr(std::string(kNoModel).find('\n') + 1);
  int fresh = 4;
  for (int x = 1; x <= 3; x++)
    for (const char* sign : {"", "-"})
      for (int i = 0; i < n; i++)
        text += sign + std::to_string(x) + " " + std::to_string(fresh++) + " 0\n";
  return text;
}

// The time limit holds whatever the mix of cheap and dear flips, in both
// walks (the prob walk restarts on this file, by its shape).
TEST(Signals, StopInTimeWhenFlipsTurnDear) {
  std::string file = temp_dir().write("mixed.cnf", mixed_flips());
  RunOptions options = within_a_minute();
  options.leak_check = false;
  for (const char* walk : {"--walk=cc", "--walk=prob"}) {
    auto start = std::chrono::steady_clock::now();
    SolverRun limited = run_args({walk, "-t", "0.5", file, "1"}, options);
    double seconds = seconds_since(start);
    EXPECT_EQ(limited.status, 0) << walk;
    EXPECT_EQ(limited.out, "s UNKNOWN\n") << walk;
    EXPECT_LT(seconds, 0.5 + kLate) << walk;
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
