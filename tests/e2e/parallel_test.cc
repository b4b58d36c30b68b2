// The parallel mode of the solver binary: whatever worker answers, what
// follows its "c portfolio:" line is exactly the single run of the seed
// and walk it names; seeds are dealt in order; and every ending leaves no
// process of the run behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dimacs_check.h"
#include "portfolio_line.h"
#include "proc_state.h"
#include "temp_dir.h"

namespace {

const std::string kData = TEST_DATA_DIR;
const std::string kUf50 = kData + "/../../examples/uf50-01.cnf";
const std::string kNoModel = kData + "/../../examples/no-model.cnf";
const std::string kUf250 = kData + "/real/uf250-01.cnf";
const std::string kAis8 = kData + "/real/ais8.cnf";
// The walks without the complete engine, for runs that must go on until
// they are stopped: the engine answers the file without a model at once.
#define kWalksOnly "cc,prob:restarts,prob:norestarts"

const TempDir& temp_dir() {
  static TempDir dir("solver-parallel");
  return dir;
}

// Units that contradict each other inside a tautology: the propagation
// warns, and the formula still has a model, so every seed's output holds a
// line from before the fork.
std::string warning_file() {
  return temp_dir().write("warning.cnf", "p cnf 2 3\n2 -1 1 0\n-2 0\n1 0\n");
}
std::string empty_clause_file() {
  return temp_dir().write("empty.cnf", "p cnf 3 2\n1 2 0\n0\n");
}

// Every process of the group is gone (a worker whose parent was killed
// may still wait for init to reap it: it has ended too).
bool group_is_gone(int group) {
  for (int k = 0; k < 200; k++) {
    bool alive = false;
    DIR* proc = opendir("/proc");
    while (dirent* e = readdir(proc)) {
      int pid = atoi(e->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string line;
      std::getline(stat, line);
      size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state;
      int ppid, pgrp;
      rest >> state >> ppid >> pgrp;
      if (pgrp == group && state != 'Z') alive = true;
    }
    closedir(proc);
    if (!alive) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The children of a process, from /proc.
std::vector<int> children_of(int pid) {
  std::vector<int> kids;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                   "/children");
  int kid;
  while (in >> kid) kids.push_back(kid);
  return kids;
}

bool has_ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  size_t close = line.rfind(')');
  return close != std::string::npos && line[close + 2] == 'Z';
}

struct mode_case {
  std::string name;
  std::string file;
  std::vector<std::string> options;  // the same for both runs
  std::vector<std::string> mode;     // the mode's own
  std::string seed;                  // positional seed, "" for none
};

// For each case: the mode answers, and the single run of the seed and walk
// it names, with the same options, prints exactly the lines that follow.
TEST(ParallelMode, AnswerIsTheSingleRunOfTheSeedItNames) {
  const std::vector<mode_case> cases = {
      {"default", kUf50, {}, {"-j", "4"}, ""},
      {"positional seed", kUf50, {}, {"-j4"}, "7"},
      {"no model lines", kUf50, {"-n"}, {"--jobs=3"}, ""},
      {"two walks", kUf50, {}, {"-j", "4", "--walk=cc,prob"}, ""},
      {"prob first", kUf50, {}, {"-j", "2", "--walk=prob,cc", "--seeds=-3..2"}, ""},
      {"prob alone", kUf250, {}, {"-j", "3", "--walk=prob", "--seeds=100..200"}, ""},
      {"short tries", kUf250, {"--cutoff=800", "--tries=1"}, {"-j", "4"}, ""},
      {"short tries, two walks", kUf250, {"--cutoff=1000", "--tries=2", "-n"},
       {"-j", "3", "--walk=cc,prob", "--seeds=1..40"}, ""},
      {"held warning", warning_file(), {}, {"-j", "2"}, ""},
      {"empty clause", empty_clause_file(), {}, {"-j", "2", "--seeds=9..12"}, ""},
      {"core count", kUf50, {}, {"-j", "0", "--seeds=3..3"}, ""},
      {"settings", kAis8, {}, {"-j", "4", "--walk=cc,prob,prob:norestarts"}, ""},
      {"settings only", kAis8, {"--cutoff=20000", "--tries=2"},
       {"-j", "3", "--walk=prob:norestarts,auto,prob:restarts"}, "4"},
      {"an entry twice", kUf250, {"--cutoff=3000", "--tries=1"},
       {"-j", "3", "--walk=cc,prob:restarts,cc", "--seeds=1..30"}, ""},
      // auto builds the prob walk with its own settings (no restarts on a
      // uniform random file) beside an entry with restarts, in either order.
      {"auto beside prob:restarts", kUf250, {}, {"-j", "1", "--walk=auto,prob:restarts", "--seeds=3..3"}, ""},
      {"prob:restarts beside auto", kUf250, {}, {"-j", "2", "--walk=prob:restarts,auto", "--seeds=3..4"}, ""},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = joined(joined(c.mode, c.options), {c.file});
    if (!c.seed.empty()) args.push_back(c.seed);
    SolverRun mode = run_args(args);
    ASSERT_EQ(mode.status, 0) << mode.out << mode.err;
    portfolio_answer a = parse_portfolio_answer(mode.out);
    ASSERT_TRUE(a.named) << mode.out;
    std::vector<std::string> single = c.options;
    if (!a.walk.empty()) single.push_back("--walk=" + a.walk);
    SolverRun one = run_args(joined(single, {c.file, a.seed}));
    EXPECT_EQ(a.rest, one.out);
    EXPECT_EQ(mode.err, "");
    if (one.out.find("s SATISFIABLE") != std::string::npos &&
        std::find(c.options.begin(), c.options.end(), "-n") == c.options.end()) {
      Cnf cnf;
      std::string error;
      ASSERT_TRUE(read_cnf(c.file, cnf, error)) << error;
      EXPECT_EQ(check_output(cnf, a.rest), "");
    }
  }
}

// One worker takes the pairs strictly in order, and a seed that spends its
// budget makes way for the next: the answer is the first pair whose single
// run answers.  In round r an entry that stands c times in the list, b of
// them before it, takes the seed FIRST + r * c + b.  An entry whose walk
// the parent built with other settings runs its own course all the same.
TEST(ParallelMode, SeedsAndEntriesAreDealtInOrder) {
  struct order_case {
    std::string file;
    std::vector<std::string> list;
    std::vector<std::string> budget;
    int first_seed;
  };
  const std::vector<order_case> cases = {
      {kUf250, {"cc", "prob"}, {"--cutoff=1000", "--tries=1"}, 1},
      {kAis8, {"prob", "prob:norestarts"}, {"--cutoff=20000", "--tries=1"}, 2},
      {kUf250, {"cc", "prob", "cc"}, {"--cutoff=1000", "--tries=1"}, 1},
  };
  for (const order_case& c : cases) {
    std::string list;
    for (const std::string& e : c.list) list += (list.empty() ? "" : ",") + e;
    SCOPED_TRACE(list);
    std::string seed, entry, single_out;
    int pairs_before = 0;
    for (int round = 0; round < 30 && seed.empty(); round++)
      for (size_t k = 0; k < c.list.size() && seed.empty(); k++) {
        int copies = 0, before = 0;
        for (size_t j = 0; j < c.list.size(); j++) {
          copies += c.list[j] == c.list[k];
          before += j < k && c.list[j] == c.list[k];
        }
        std::string s = std::to_string(c.first_seed + round * copies + before);
        SolverRun one = run_args(joined(c.budget, {"--walk=" + c.list[k], c.file, s}));
        if (one.out.find("s SATISFIABLE") != std::string::npos) {
          seed = s;
          entry = c.list[k];
          single_out = one.out;
        } else {
          pairs_before++;
        }
      }
    ASSERT_FALSE(seed.empty());
    ASSERT_GT(pairs_before, 0) << "the fixture must make earlier pairs spend their budget";
    SolverRun mode = run_args(joined(c.budget, {"-j", "1", "--walk=" + list,
                                                "--seeds=" + std::to_string(c.first_seed) +
                                                    "..100",
                                                c.file}));
    portfolio_answer a = parse_portfolio_answer(mode.out);
    EXPECT_EQ(mode.out.substr(0, mode.out.find('\n')),
              "c portfolio: seed " + seed + " walk " + entry);
    EXPECT_EQ(a.rest, single_out);
  }
}

// Every seed spends its budget: one "s UNKNOWN", after all of them began.
TEST(ParallelMode, EverySeedSpentGivesOneUnknown) {
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"-j", "3", "--seeds=1..7", "--walk=" kWalksOnly},
        std::vector<std::string>{"-j", "8", "--seeds=-2..4", "--walk=cc,prob"}}) {
    SolverRun run = run_args(joined(mode, {"-v", "--cutoff=50", "--tries=2", kNoModel}));
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<std::string> lines = split_lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "s UNKNOWN");
    int status_lines = 0;
    for (const std::string& l : lines) status_lines += l.rfind("s ", 0) == 0;
    EXPECT_EQ(status_lines, 1) << run.out;
    const char* begun = mode.size() == 4 && mode[3] == "--walk=" kWalksOnly
                            ? "seeds begun 21 of 21, tries 42, flips 2100,"
                                         : "seeds begun 14 of 14, tries 28, flips 1400,";
    EXPECT_NE(run.out.find(begun), std::string::npos) << run.out;
  }
}

TEST(ParallelMode, BadCombinationsAreRefused) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--walk=cc,prob"}, "c error: '--walk' lists 2 walks, which needs '--jobs'"},
      {{"--seeds=1..4"}, "c error: '--seeds' needs '--jobs'"},
      {{"-j2", "--seeds=1..4", kUf50, "3"}, "c error: give the seeds either as SEED or by"},
      {{"-j2", "--seeds=4..1"}, "c error: '--seeds' wants FIRST..LAST"},
      {{"-j2", "--seeds=1..2147483648"}, "c error: '--seeds' wants FIRST..LAST"},
      {{"-j2", "--seeds=1.."}, "c error: '--seeds' wants FIRST..LAST"},
      {{"-j", "1025"}, "c error: '-j' wants a number of workers from 0 to 1024"},
      {{"-j2", "--walk=cc,"}, "c error: '--walk' wants "},
      {{"-j2", "--walk=cc,prob:fast"}, "c error: '--walk': the walk prob has no settings 'fast'"},
      {{"-j2", "--walk=prob:norestarts,cc:x"}, "c error: '--walk': the walk cc has no settings 'x'"},
      {{"-j2", "--walk=cc,prob:norestarts:x"},
       "c error: '--walk': the walk prob has no settings 'norestarts:x'"},
      {{"-j2", "--walk=" + std::string(60, 'r') + ",cc"}, "c error: '--walk' wants "},
      {{"-j2", "--walk=prob:" + std::string(60, 'r')}, "c error: '--walk': the walk prob has "},
      {{"-j2", "--walk=cc,cc,cc,cc,cc,cc,cc,cc,cc,cc,cc,cc,cc,cc,cc,cc,prob"},
       "c error: '--walk' lists more than 16 walks"},
  };
  // Refused before the file is read: the file need not be there.
  for (const auto& [args, start] : cases) {
    SolverRun run = run_args(joined(args, {kData + "/no-such-file.cnf"}));
    EXPECT_EQ(run.status, 255) << args[0];
    EXPECT_EQ(run.out.rfind(start, 0), 0u) << run.out;
    EXPECT_EQ(split_lines(run.out).size(), 1u) << run.out;
  }
}

RunOptions in_a_group() {
  RunOptions options;
  options.timeout_seconds = 60;
  options.own_group = true;
  options.leak_check = false;
  return options;
}

// Waits until the run has `workers` children.
bool wait_for_workers(const RunningProgram& run, size_t workers) {
  for (int k = 0; k < 1000; k++) {
    if (children_of(run.pid()).size() >= workers) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// SIGTERM and SIGINT, to the run's parent or to its whole group (as a
// terminal's Ctrl-C and timeout(1) send them), while it reads, while it
// builds and while its workers search: one "s UNKNOWN", the end by the
// signal, no process left.
TEST(ParallelEndings, SignalsEndTheRunWithUnknown) {
  std::string fifo = temp_dir().path("input.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (int sig : {SIGTERM, SIGINT})
    for (bool group : {false, true})
      for (const char* phase : {"read", "search"}) {
        SCOPED_TRACE(std::string(phase) + " " + std::to_string(sig) + (group ? " group" : ""));
        bool reading = std::string(phase) == "read";
        RunningProgram run(SOLVER_BINARY,
                           {"-j", "4", "--walk=" kWalksOnly, reading ? fifo : kNoModel},
                           in_a_group());
        int writer = -1;
        if (reading) {
          writer = open(fifo.c_str(), O_WRONLY);  // the solver waits in the read
          ASSERT_GE(writer, 0);
          ASSERT_EQ(write(writer, "p cnf 3 8\n1 2 3 0\n", 18), 18);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else {
          ASSERT_TRUE(wait_for_workers(run, 4));
        }
        std::vector<int> kids = children_of(run.pid());
        if (group)
          run.send_signal_to_group(sig);
        else
          run.send_signal(sig);
        SolverRun e = run.finish();
        if (writer >= 0) close(writer);
        EXPECT_EQ(e.signal, sig);
        EXPECT_EQ(e.out, "s UNKNOWN\n");
        EXPECT_TRUE(group_is_gone(run.pid()));
        for (int kid : kids) EXPECT_TRUE(has_ended(kid)) << kid;
      }
}

// A signal that comes while the build runs, on a file large enough that
// the build takes a while: the same ending.
TEST(ParallelEndings, SignalDuringTheBuild) {
  std::ostringstream text;
  const int vars = 300000;
  text << "p cnf " << vars << " " << vars * 4 << "\n";
  unsigned x = 12345;
  for (int c = 0; c < vars * 4; c++) {
    for (int k = 0; k < 3; k++) {
      x = x * 1103515245u + 12345u;
      int v = 1 + (int)((x >> 8) % vars);
      text << ((x >> 4) & 1 ? v : -v) << " ";
    }
    text << "0\n";
  }
  std::string file = temp_dir().write("build.cnf", text.str());
  RunningProgram run(SOLVER_BINARY, {"-j", "4", "-v", file}, in_a_group());
  // "c read" comes after the read, before the propagation and the build.
  for (size_t want = 1;; want++) {
    const std::string& out = run.read_output(want);
    if (out.size() < want || out.find("c resident memory") != std::string::npos) break;
  }
  run.send_signal_to_group(SIGTERM);
  SolverRun e = run.finish();
  EXPECT_EQ(e.signal, SIGTERM);
  EXPECT_EQ(split_lines(e.out).back(), "s UNKNOWN");
  EXPECT_TRUE(group_is_gone(run.pid()));
}

// The time limit bounds the whole run: one "s UNKNOWN", status 0.
TEST(ParallelEndings, TimeLimit) {
  auto start = std::chrono::steady_clock::now();
  RunningProgram run(SOLVER_BINARY, {"-j", "4", "-t", "0.5", "--walk=" kWalksOnly, kNoModel},
                     in_a_group());
  SolverRun e = run.finish();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, "s UNKNOWN\n");
  EXPECT_LT(seconds, 5);
  EXPECT_TRUE(group_is_gone(run.pid()));
}

// SIGKILL of the parent takes every worker with it.
TEST(ParallelEndings, KillingTheParentLeavesNoWorker) {
  RunningProgram run(SOLVER_BINARY, {"-j", "4", "--walk=" kWalksOnly, kNoModel}, in_a_group());
  ASSERT_TRUE(wait_for_workers(run, 4));
  std::vector<int> kids = children_of(run.pid());
  run.send_signal(SIGKILL);
  SolverRun e = run.finish();
  EXPECT_EQ(e.signal, SIGKILL);
  EXPECT_TRUE(group_is_gone(run.pid()));
  for (int kid : kids) EXPECT_TRUE(has_ended(kid)) << kid;
}

// A worker killed by a signal is reported, and the others go on until the
// time limit.
TEST(ParallelEndings, AKilledWorkerIsReportedAndTheOthersGoOn) {
  RunningProgram run(SOLVER_BINARY,
                     {"-j", "3", "-t", "1", "--seeds=5..100", "--walk=" kWalksOnly, kNoModel},
                     in_a_group());
  ASSERT_TRUE(wait_for_workers(run, 3));
  std::vector<int> kids = children_of(run.pid());
  kill(kids[0], SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(children_of(run.pid()).size(), 2u);
  SolverRun e = run.finish();
  EXPECT_EQ(e.status, 0);
  std::vector<std::string> lines = split_lines(e.out);
  ASSERT_EQ(lines.size(), 2u) << e.out;
  EXPECT_EQ(lines[0].rfind("c portfolio: seed ", 0), 0u);
  EXPECT_NE(lines[0].find(": the worker was killed by signal 9"), std::string::npos);
  EXPECT_EQ(lines[1], "s UNKNOWN");
  EXPECT_TRUE(group_is_gone(run.pid()));
}

// Every worker killed: the run cannot search any more and says so.
TEST(ParallelEndings, NoWorkerLeftIsAnError) {
  RunningProgram run(SOLVER_BINARY, {"-j", "2", "--walk=" kWalksOnly, kNoModel}, in_a_group());
  ASSERT_TRUE(wait_for_workers(run, 2));
  for (int kid : children_of(run.pid())) kill(kid, SIGKILL);
  SolverRun e = run.finish();
  EXPECT_EQ(e.status, 255);
  std::vector<std::string> lines = split_lines(e.out);
  ASSERT_EQ(lines.size(), 3u) << e.out;
  EXPECT_EQ(lines[2], "c error: no worker is left to search (see the lines above)");
}

// K of the summary's "seeds begun K of P", or -1.
long long seeds_begun(const std::string& out) {
  const std::string key = "c summary: seeds begun ";
  size_t at = out.find(key);
  return at == std::string::npos ? -1 : std::stoll(out.substr(at + key.size()));
}

// While it lives, this process and the children it starts run on one core
// (the first that it may use), as many workers on a small machine do.
class OnOneCore {
 public:
  OnOneCore() {
    sched_getaffinity(0, sizeof before_, &before_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; c++)
      if (CPU_ISSET(c, &before_)) {
        CPU_SET(c, &one);
        break;
      }
    sched_setaffinity(0, sizeof one, &one);
  }
  ~OnOneCore() { sched_setaffinity(0, sizeof before_, &before_); }

 private:
  cpu_set_t before_;
};

// Many more workers than cores: the parent forks them while those that run
// take the core, and it looks at its signals and its deadline between two
// forks, so that a signal soon after the start, or a time limit that falls
// while they start, ends the run with only the workers begun by then.
// Before, it forked every worker first (seconds on one core), and only then
// took the signal.
TEST(ParallelEndings, EndingsWhileManyWorkersStart) {
  const int jobs = 300;
  for (bool time_limit : {false, true}) {
    SCOPED_TRACE(time_limit ? "the time limit" : "SIGTERM");
    std::vector<std::string> args = {"-v", "-j", std::to_string(jobs), "--walk=" kWalksOnly};
    if (time_limit) args.insert(args.end(), {"-t", "1"});
    args.push_back(kNoModel);
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<RunningProgram> run;
    {
      OnOneCore pinned;
      run.reset(new RunningProgram(SOLVER_BINARY, args, in_a_group()));
    }
    if (!time_limit) {
      ASSERT_TRUE(wait_for_workers(*run, 1));
      run->send_signal(SIGTERM);
    }
    SolverRun e = run->finish();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (time_limit) {
      EXPECT_EQ(e.status, 0);
      EXPECT_NE(e.out.find("c summary: stopped by the time limit\n"), std::string::npos) << e.out;
    } else {
      EXPECT_EQ(e.signal, SIGTERM);
      EXPECT_NE(e.out.find("c summary: stopped by signal 15\n"), std::string::npos) << e.out;
    }
    EXPECT_EQ(split_lines(e.out).back(), "s UNKNOWN");
    long long begun = seeds_begun(e.out);
    EXPECT_GE(begun, 1) << e.out;
    EXPECT_LT(begun, jobs) << e.out;
    EXPECT_LT(seconds, 60);
    EXPECT_TRUE(group_is_gone(run->pid()));
  }
}

// Signals that wait together while the parent cannot run (stopped here, on
// a loaded core starved): an ending signal wins over the time limit and
// over a worker's end, whatever their numbers (SIGALRM 14 and SIGCHLD 17
// stand below SIGTERM 15 or SIGXCPU 24, and the kernel hands out the lowest
// first).  The run ends by the signal with one "s UNKNOWN" and nothing
// else: no ending by the limit, no report of the worker.
TEST(ParallelEndings, AnEndingSignalWinsOverWhatWaitsWithIt) {
  struct pending_case {
    const char* name;
    int sig;
    bool time_limit;  // else a worker killed
  };
  const pending_case cases[] = {
      {"SIGTERM with the time limit", SIGTERM, true},
      {"SIGXCPU with the time limit", SIGXCPU, true},
      {"SIGXCPU with a worker's end", SIGXCPU, false},
  };
  for (const pending_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-j", "2", "--walk=" kWalksOnly, "-t",
                                     c.time_limit ? "4" : "100", kNoModel};
    RunningProgram run(SOLVER_BINARY, args, in_a_group());
    ASSERT_TRUE(wait_for_workers(run, 2));
    std::vector<int> kids = children_of(run.pid());
    run.send_signal(SIGSTOP);
    ASSERT_TRUE(wait_until([&] { return state_of(run.pid()) == 'T'; }));
    if (c.time_limit) {
      ASSERT_TRUE(wait_until([&] { return is_pending(run.pid(), SIGALRM); }));
    } else {
      kill(kids[0], SIGKILL);
      ASSERT_TRUE(wait_until([&] { return is_pending(run.pid(), SIGCHLD); }));
    }
    run.send_signal(c.sig);
    ASSERT_TRUE(wait_until([&] { return is_pending(run.pid(), c.sig); }));
    run.send_signal(SIGCONT);
    SolverRun e = run.finish();
    EXPECT_EQ(e.signal, c.sig);
    EXPECT_EQ(e.out, "s UNKNOWN\n");
    EXPECT_TRUE(group_is_gone(run.pid()));
  }
}

// The memory available (as the test build takes it from the environment,
// in kB) bounds the workers that start: the first pairs of the deal that
// fit, at least one, said on a line of -v.  On this small file a worker of
// a walk counts a little over 1 MB, one with the engine some 17 MB, and
// the workers may take seven eighths of the figure.
TEST(ParallelMode, TheMemoryAvailableBoundsTheWorkers) {
  struct memory_case {
    std::string kb;
    std::string list;
    int jobs;
    int started;
  };
  const std::vector<memory_case> cases = {
      {"1", "cc", 8, 1},
      {"4096", "cc", 8, 3},
      {"1073741824", "cc", 8, 8},
      // The engine's pair comes second and does not fit beside the first:
      // no engine runs, and none answers.
      {"4096", "cc,cdcl", 4, 1},
  };
  for (const memory_case& c : cases) {
    SCOPED_TRACE(c.kb + " kB, " + c.list);
    setenv("SOLVER_TEST_MEMORY_AVAILABLE", c.kb.c_str(), 1);
    RunningProgram run(SOLVER_BINARY, {"-v", "-j", std::to_string(c.jobs), "--walk=" + c.list,
                                       kNoModel},
                       in_a_group());
    unsetenv("SOLVER_TEST_MEMORY_AVAILABLE");
    // No more can start than the bound lets: once these run, the summary
    // of the signal's ending counts them.
    ASSERT_TRUE(wait_for_workers(run, c.started));
    run.send_signal(SIGTERM);
    SolverRun e = run.finish();
    EXPECT_EQ(e.signal, SIGTERM) << e.out;
    std::string line = "c portfolio: starting " + std::to_string(c.started) + " of " +
                       std::to_string(c.jobs) + " workers: the memory available holds " +
                       std::to_string(c.started) + " (about ";
    if (c.started < c.jobs)
      EXPECT_NE(e.out.find(line), std::string::npos) << e.out;
    else
      EXPECT_EQ(e.out.find("c portfolio: starting "), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("c summary: stopped by signal 15\n"), std::string::npos) << e.out;
    EXPECT_EQ(seeds_begun(e.out), c.started) << e.out;
    EXPECT_NE(e.out.find("c summary: " + std::to_string(c.started) + " workers"),
              std::string::npos)
        << e.out;
  }
  // Seeds that spend their budgets make room for the next pairs, within
  // the same bound, until every pair has run.
  setenv("SOLVER_TEST_MEMORY_AVAILABLE", "2600", 1);
  SolverRun e = run_args({"-v", "-j", "4", "--seeds=1..20", "--cutoff=50", "--tries=1",
                          "--walk=cc,prob", kNoModel});
  unsetenv("SOLVER_TEST_MEMORY_AVAILABLE");
  EXPECT_EQ(e.status, 0);
  EXPECT_NE(e.out.find("c portfolio: starting 2 of 4 workers"), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("c summary: seeds begun 40 of 40, tries 40, flips 2000,"),
            std::string::npos)
      << e.out;
  EXPECT_EQ(split_lines(e.out).back(), "s UNKNOWN");
}

// A standard output that takes no line: the answer's failed write is the
// run's status 255 with the one line on standard error.
TEST(ParallelEndings, AFailedWriteFailsTheRun) {
  for (const char* verbose : {"", "-v"}) {
    SolverRun e = run_program(
        "/bin/sh", {"-c", std::string("exec \"$0\" -j 3 ") + verbose + " \"$1\" >/dev/full",
                    SOLVER_BINARY, kUf50});
    EXPECT_EQ(e.status, 255) << verbose;
    EXPECT_EQ(e.err, "c error: cannot write the output: No space left on device\n");
  }
}

// An answer that comes while the parent writes a line of its own waits for
// the line and then goes out.  The test build makes the answers meet the
// first progress line of -v (see SOLVER_TEST_MEET_PARENT_LINE): before, a
// worker that met it gave its answer up, and the run ended without one.
TEST(ParallelMode, AnAnswerThatMeetsAParentLineWaitsForIt) {
  setenv("SOLVER_TEST_MEET_PARENT_LINE", "1", 1);
  SolverRun r = run_args({"-v", "-j", "2", "--walk=cc", "--seeds=1..2", kUf50});
  unsetenv("SOLVER_TEST_MEET_PARENT_LINE");
  EXPECT_EQ(r.status, 0) << r.out;
  size_t progress = r.out.find("c progress: ");
  size_t answer = r.out.find("c portfolio: seed ");
  ASSERT_NE(answer, std::string::npos) << r.out;
  EXPECT_LT(progress, answer) << r.out;
  Cnf cnf;
  std::string error;
  ASSERT_TRUE(read_cnf(kUf50, cnf, error)) << error;
  EXPECT_EQ(check_output(cnf, r.out), "");
}

// A signal that comes while the winner prints (a model of 400,000
// variables into a pipe that the test does not read yet) lets the answer
// out whole and then ends the run by that signal, as a single run does.
TEST(ParallelEndings, ASignalWhileTheWinnerPrintsEndsTheRunAfterTheAnswer) {
  const std::string text = "p cnf 400000 2\n1 2 0\n-1 3 0\n";
  std::string file = temp_dir().write("wide.cnf", text);
  RunningProgram run(SOLVER_BINARY, {"-j", "2", "--walk=cc", file}, in_a_group());
  ASSERT_FALSE(run.read_output(1).empty()) << "the winner did not begin";
  run.send_signal(SIGTERM);
  ASSERT_TRUE(wait_until([&] { return !is_pending(run.pid(), SIGTERM); }));
  SolverRun e = run.finish();
  EXPECT_EQ(e.signal, SIGTERM) << "status " << e.status;
  Cnf cnf;
  std::string error;
  ASSERT_TRUE(parse_cnf(text, cnf, error)) << error;
  EXPECT_EQ(check_output(cnf, e.out), "");
  EXPECT_TRUE(group_is_gone(run.pid()));
}

}  // namespace
