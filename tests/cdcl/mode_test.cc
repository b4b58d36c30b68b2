// The complete engine as a member of the parallel mode's walk list: an
// answer of the engine's worker is its single run, each engine worker
// searches with its own seed, every ending takes the engines with it, and
// the exchange of --share is marked on the answer's line and refused where
// nobody takes part in it.
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dimacs_check.h"
#include "engine.h"
#include "portfolio_line.h"
#include "proc_state.h"
#include "temp_dir.h"

namespace {

const TempDir& temp_dir() {
  static TempDir dir("cdcl-mode");
  return dir;
}

// A run that leads a process group of its own, to be signalled whole.
RunOptions quick_in_group() {
  RunOptions o = quick();
  o.own_group = true;
  return o;
}

SolverRun solver(const std::vector<std::string>& args) {
  return run_program(SOLVER_BINARY, args, quick());
}

struct mode_case {
  const char* name;
  std::string file;
  std::vector<std::string> options;  // the same for both runs
  std::vector<std::string> mode;     // the mode's own
  int status;                        // of the mode's run
  const char* engine_status;         // the status line when the engine answers
};

// Whichever worker answers, what follows its line is the single run of the
// seed and walk it names; on the files without a model only the engine can
// answer, and its "no model" ends the whole run with the single run's
// status.  Models are checked against the file as it stands.
TEST(CdclInTheMode, AnswerIsTheSingleRunOfTheSeedItNames) {
  SKIP_WITHOUT_ENGINE();
  const std::vector<mode_case> cases = {
      {"hole6", data("real/hole6.cnf"), {}, {"-j", "4", "--walk=cc,prob,cdcl"}, 0,
       "s UNSATISFIABLE"},
      {"hole6 --competition", data("real/hole6.cnf"), {"--competition"},
       {"-j", "4", "--walk=cc,prob,cdcl"}, 20, "s UNSATISFIABLE"},
      {"dubois20, seeds from 7", data("real/dubois20.cnf"), {},
       {"-j", "3", "--walk=cdcl,cc", "--seeds=7..9"}, 0, "s UNSATISFIABLE"},
      {"uuf50, positional seed, -n", data("real/uuf50-01.cnf"), {"-n"},
       {"-j", "3", "--walk=prob,cdcl"}, 0, "s UNSATISFIABLE"},
      {"units in conflict", temp_dir().write("u.cnf", "p cnf 3 4\n1 0\n-1 2 0\n-2 0\n2 3 0\n"),
       {}, {"-j", "2", "--walk=cc,cdcl"}, 0, "s UNSATISFIABLE"},
      {"qg3-08 (141 units)", data("real/qg3-08.cnf"), {}, {"-j", "3", "--walk=cc,prob,cdcl"}, 0,
       "s SATISFIABLE"},
      {"par8-2 (43 units), engine first", data("real/par8-2.cnf"), {"--competition"},
       {"-j", "2", "--walk=cdcl,prob", "--seeds=4..9"}, 10, "s SATISFIABLE"},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.name);
    SolverRun mode = solver(joined(joined(c.mode, c.options), {c.file}));
    EXPECT_EQ(mode.status, c.status) << mode.out << mode.err;
    EXPECT_EQ(mode.err, "");
    portfolio_answer a = parse_portfolio_answer(mode.out);
    ASSERT_TRUE(a.named) << mode.out;
    EXPECT_FALSE(a.shared) << "no --share: nothing is exchanged";
    SolverRun one = solver(joined(c.options, {"--walk=" + a.walk, c.file, a.seed}));
    EXPECT_EQ(a.rest, one.out);
    if (a.walk == "cdcl") {
      EXPECT_NE(one.out.find(c.engine_status), std::string::npos) << one.out;
    }
    if (one.out.find("s SATISFIABLE") != std::string::npos) {
      Cnf cnf;
      std::string error;
      ASSERT_TRUE(read_cnf(c.file, cnf, error)) << error;
      EXPECT_EQ(check_output(cnf, a.rest), "");
    }
  }
}

// Without --walk the mode deals its default list, which holds the engine
// for two workers and more and is auto's turns for one: an engine-only
// file (no model; or a model that cc takes seconds for) is answered, by
// the single run of the seed and walk named.
TEST(CdclInTheMode, TheDefaultListsAnswerEngineOnlyFiles) {
  SKIP_WITHOUT_ENGINE();
  SolverRun factor = run_program(std::string(GEN_BIN_DIR) + "/gen_factor", {"12", "12", "2"});
  ASSERT_EQ(factor.status, 0);
  std::string factoring = temp_dir().write("factor12.cnf", factor.out);
  struct Case {
    std::string file;
    std::vector<std::string> mode;
    const char* walk;  // the entry that must answer, or "" for any
  };
  const Case cases[] = {
      {data("real/hole6.cnf"), {"-j", "2"}, "cdcl"},
      {data("real/dubois20.cnf"), {"-j", "8", "--seeds=5..100"}, "cdcl"},
      {data("real/uuf50-01.cnf"), {"-j", "1"}, "auto"},
      {factoring, {"-j", "3"}, ""},
      {factoring, {"-j", "1"}, "auto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.mode[1]);
    SolverRun mode = solver(joined(c.mode, {c.file}));
    EXPECT_EQ(mode.status, 0) << mode.out;
    portfolio_answer a = parse_portfolio_answer(mode.out);
    ASSERT_TRUE(a.named) << mode.out;
    if (c.walk[0]) {
      EXPECT_EQ(a.walk, c.walk);
    }
    EXPECT_EQ(a.rest, solver({"--walk=" + a.walk, c.file, a.seed}).out);
    if (a.rest.rfind("s SATISFIABLE", 0) == 0) {
      Cnf cnf;
      std::string error;
      ASSERT_TRUE(read_cnf(c.file, cnf, error)) << error;
      EXPECT_EQ(check_output(cnf, a.rest), "");
    } else {
      EXPECT_EQ(a.rest, "s UNSATISFIABLE\n");
    }
  }
}

// A solver whose engine is not beside it: a list that names cdcl is one
// error line before the file is even opened, and the default list leaves
// the engine out, with a line that says so under -v.
TEST(CdclInTheMode, WithoutTheEngineTheDefaultListLeavesItOut) {
  TempDir dir("cdcl-mode-alone");
  std::string alone = dir.path("solver");
  std::filesystem::copy_file(SOLVER_BINARY, alone);
  const std::string missing = "no complete engine: " +
                              std::filesystem::canonical(dir.path()).string() +
                              "/solver-cdcl is not there (it is built with libcadical-dev)";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-j", "2", "--walk=cc,cdcl", "/nonexistent.cnf"},
        std::vector<std::string>{"--walk=cdcl", "/nonexistent.cnf"}}) {
    SolverRun r = run_program(alone, args, quick());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "c error: " + missing + "\n");
  }
  SolverRun r = run_program(alone, {"-j", "2", "-v", data("real/uf20-01.cnf")}, quick());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("c portfolio: the default list leaves out cdcl: " + missing + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("c walk cdcl:"), std::string::npos) << r.out;
}

// The engine's counts of its search, which its seed fixes.
std::string engine_counts(const std::string& out) {
  size_t at = out.find("c summary: engine conflicts ");
  if (at == std::string::npos) return "";
  size_t end = out.find(',', out.find("propagations ", at));
  return out.substr(at, end - at);
}

// Two engine workers at once, seeds 3 and 4: the one that answers searched
// exactly as the single run of the seed it names, and the other seed's
// search is another one.
TEST(CdclInTheMode, EachEngineWorkerSearchesWithItsOwnSeed) {
  SKIP_WITHOUT_ENGINE();
  std::string php = temp_dir().write("php7.cnf", pigeonhole(7));
  SolverRun mode = solver({"-v", "-j", "4", "--walk=cc,cdcl", "--seeds=3..4", php});
  portfolio_answer a = parse_portfolio_answer(mode.out.substr(mode.out.find("c portfolio: seed ")));
  ASSERT_TRUE(a.named) << mode.out;
  ASSERT_EQ(a.walk, "cdcl");
  std::string counts = engine_counts(mode.out);
  ASSERT_NE(counts, "") << mode.out;
  EXPECT_EQ(counts, engine_counts(solver({"-v", "--walk=cdcl", php, a.seed}).out));
  std::string other = a.seed == "3" ? "4" : "3";
  EXPECT_NE(counts, engine_counts(solver({"-v", "--walk=cdcl", php, other}).out));
}

// A run of the mode with two engines searching a formula that takes them
// minutes: workers cc, prob and cdcl of seeds 1 and 2.
class CdclModeEndings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!engine_built()) GTEST_SKIP() << ENGINE_MISSING;
    file = temp_dir().write("hole11.cnf", pigeonhole(11));
  }
  std::vector<std::string> args(std::vector<std::string> more = {}) const {
    return joined(joined({"-j", "6", "--walk=cc,prob,cdcl"}, more), {file});
  }
  // Waits until both engines search; their pids.
  static std::vector<int> engines(const RunningProgram& run) {
    std::vector<int> found;
    for (int k = 0; k < 1000 && found.size() < 2; k++) {
      found = engines_in_group(run.pid());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return found;
  }
  std::string file;
};

TEST_F(CdclModeEndings, SignalsEndTheRunAndTheEngines) {
  for (int sig : {SIGTERM, SIGINT})
    for (bool group : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (group ? " to the group" : " to the parent"));
      RunningProgram run(SOLVER_BINARY, args(), quick_in_group());
      std::vector<int> both = engines(run);
      ASSERT_EQ(both.size(), 2u);
      if (group)
        run.send_signal_to_group(sig);
      else
        run.send_signal(sig);
      SolverRun e = run.finish();
      EXPECT_EQ(e.signal, sig);
      EXPECT_EQ(e.out, "s UNKNOWN\n");
      EXPECT_TRUE(group_gone_within(run.pid(), 5));
      for (int pid : both) EXPECT_TRUE(gone_within(pid, 5)) << pid;
    }
}

TEST_F(CdclModeEndings, TimeLimitAndKilledParent) {
  {
    RunningProgram run(SOLVER_BINARY, args({"-t", "1"}), quick_in_group());
    std::vector<int> both = engines(run);
    ASSERT_EQ(both.size(), 2u);
    SolverRun e = run.finish();
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out, "s UNKNOWN\n");
    EXPECT_TRUE(group_gone_within(run.pid(), 5));
    for (int pid : both) EXPECT_TRUE(gone_within(pid, 5)) << pid;
  }
  RunningProgram run(SOLVER_BINARY, args(), quick_in_group());
  std::vector<int> both = engines(run);
  ASSERT_EQ(both.size(), 2u);
  run.send_signal(SIGKILL);
  SolverRun e = run.finish();
  EXPECT_EQ(e.signal, SIGKILL);
  EXPECT_TRUE(group_gone_within(run.pid(), 5)) << "an engine or a worker outlived the run";
  for (int pid : both) EXPECT_TRUE(gone_within(pid, 5)) << pid;
}

// An ending signal that reaches one engine alone ends the whole run by that
// signal, as one to the parent does: the engine stops, its worker passes the
// signal on, and no line says that the worker failed.  The run is on one
// core, where the worker's end used to reach the parent together with the
// signal, and SIGCHLD, the lower number, was taken first.
TEST_F(CdclModeEndings, AnEndingSignalToAnEngineAloneEndsTheRunByIt) {
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int core = 0;
  while (!CPU_ISSET(core, &all)) core++;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  for (int sig : {SIGXCPU, SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // the run inherits it
    RunningProgram run(SOLVER_BINARY, args({"-v", "-t", "60"}), quick_in_group());
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    std::vector<int> both = engines(run);
    ASSERT_EQ(both.size(), 2u);
    // Once it has its handlers: a signal that comes while the engine
    // starts (slow under the sanitizers) ends it by its default action.
    ASSERT_TRUE(wait_until([&] { return catches(both[0], sig); }));
    kill(both[0], sig);
    SolverRun e = run.finish();
    EXPECT_EQ(e.signal, sig) << e.out;
    EXPECT_NE(e.out.find("c summary: stopped by signal " + std::to_string(sig) + "\n"),
              std::string::npos)
        << e.out;
    EXPECT_EQ(e.out.find("the worker failed"), std::string::npos) << e.out;
    EXPECT_EQ(e.out.find("the time limit"), std::string::npos) << e.out;
    EXPECT_TRUE(e.out.size() >= 10 && e.out.substr(e.out.size() - 10) == "s UNKNOWN\n") << e.out;
    EXPECT_TRUE(group_gone_within(run.pid(), 5));
    for (int pid : both) EXPECT_TRUE(gone_within(pid, 5)) << pid;
  }
}

// A worker of the engine killed, or its engine killed alone: one line for
// that worker, its engine gone, and the other workers search on until the
// time limit.
TEST_F(CdclModeEndings, AKilledEngineWorkerOrEngineIsReported) {
  for (bool engine_alone : {false, true}) {
    SCOPED_TRACE(engine_alone ? "the engine killed" : "its worker killed");
    RunningProgram run(SOLVER_BINARY, args({"-t", "1.5", "--seeds=5..100"}), quick_in_group());
    std::vector<int> both = engines(run);
    ASSERT_EQ(both.size(), 2u);
    int victim = engine_alone ? both[0] : process_info(both[0]).parent;
    kill(victim, SIGKILL);
    EXPECT_TRUE(gone_within(both[0], 5));
    SolverRun e = run.finish();
    EXPECT_EQ(e.status, 0);
    std::vector<std::string> lines = split_lines(e.out);
    ASSERT_EQ(lines.size(), 2u) << e.out;
    EXPECT_EQ(lines[0].rfind("c portfolio: seed ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" walk cdcl: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(engine_alone
                                ? "the worker failed: c error: the complete engine was killed "
                                  "by signal 9"
                                : "the worker was killed by signal 9"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1], "s UNKNOWN");
    EXPECT_TRUE(group_gone_within(run.pid(), 5));
  }
}

// --share is a choice of the mode with an engine beside a walk that flips;
// elsewhere a value other than none is one error line.
TEST(CdclSharing, RefusedWhereNobodyTakesPart) {
  const std::string file = data("real/uf20-01.cnf");
  const std::vector<std::vector<std::string>> refused = {
      {"--share=phases", "--walk=cdcl"},
      {"--share=starts", "-j", "2", "--walk=cc,prob"},
      {"--share=phases,starts", "-j", "2", "--walk=cdcl"},
      {"--share=phases", "-j", "1"},  // the default of one worker: auto alone
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    SolverRun r = solver(joined(args, {file}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out,
              "c error: '--share' needs '--jobs' and a walk list with cdcl and a walk that "
              "flips (see 'solver --help')\n");
  }
  for (const char* bad : {"--share=all", "--share=phases,", "--share="}) {
    SCOPED_TRACE(bad);
    SolverRun r = solver({bad, "-j", "2", "--walk=cc,cdcl", file});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.rfind("c error: '--share' wants 'none' or a comma-separated list of "
                          "'phases' and 'starts', not '",
                          0),
              0u)
        << r.out;
  }
  // none is the default, accepted anywhere.
  EXPECT_EQ(solver({"--share=none", "-n", file, "1"}).out, solver({"-n", file, "1"}).out);
}

// A count of the summary of -v: the number after `words`, -1 without it.
long long count_after(const std::string& out, const std::string& words) {
  size_t at = out.find(words);
  return at == std::string::npos ? -1 : atoll(out.c_str() + at + words.size());
}

// The answer's lines of a run with -v: from its portfolio line on.
portfolio_answer answer_of(const std::string& out) {
  size_t at = out.find("c portfolio: seed ");
  return at == std::string::npos ? portfolio_answer() : parse_portfolio_answer(out.substr(at));
}

// With starts shared, a walk whose try began from the engine's view says
// so, and one that took none does not; either way its model is checked
// against the file.  Short tries make the walks start often, so that some
// winner took the engine's view.
TEST(CdclSharing, TheMarkerNamesTheCoursesThatTookTheEnginesView) {
  SKIP_WITHOUT_ENGINE();
  std::string file = temp_dir().write("r500.cnf", gen_ksat(500, 2125, 1));
  Cnf cnf;
  std::string error;
  ASSERT_TRUE(parse_cnf(gen_ksat(500, 2125, 1), cnf, error)) << error;
  int shared_walks = 0;
  for (int first = 1; first <= 6 && shared_walks == 0; first++) {
    SCOPED_TRACE("seeds from " + std::to_string(first));
    SolverRun r = solver({"-v", "-t", "8", "-j", "3", "--walk=cc,cdcl", "--share=starts",
                          "--cutoff=10000", "--tries=100000000", file, std::to_string(first)});
    if (r.out.find("s SATISFIABLE") == std::string::npos) continue;  // the time limit
    portfolio_answer a = answer_of(r.out);
    ASSERT_TRUE(a.named) << r.out;
    EXPECT_EQ(check_output(cnf, r.out), "");
    if (a.walk == "cdcl") {
      EXPECT_TRUE(a.shared) << "an engine searching in rounds is not its single run";
      continue;
    }
    long long taken = count_after(r.out, "tries started from the engine ");
    ASSERT_GE(taken, 0) << r.out;
    EXPECT_EQ(a.shared, taken > 0) << r.out;
    shared_walks += a.shared;
  }
  EXPECT_GT(shared_walks, 0) << "no winner took the engine's view: the fixture tells nothing";
}

// With phases alone the walks take nothing: a walk that answers is its
// single run, and the engine, which searched in rounds from their best,
// is marked.
TEST(CdclSharing, WithPhasesAloneAWalkIsItsSingleRun) {
  SKIP_WITHOUT_ENGINE();
  std::string file = data("real/uf250-01.cnf");
  portfolio_answer a;
  for (std::string walk : {"cc", "prob"}) {
    SCOPED_TRACE(walk);
    SolverRun mode = solver({"-j", "2", "--walk=" + walk + ",cdcl", "--share=phases", file, "1"});
    a = parse_portfolio_answer(mode.out);
    ASSERT_TRUE(a.named) << mode.out;
    ASSERT_EQ(a.walk, walk) << "the fixture wants a walk to answer first";
    EXPECT_FALSE(a.shared);
    EXPECT_EQ(a.rest, solver({"--walk=" + walk, file, a.seed}).out);
  }

  SolverRun engine =
      solver({"-v", "-j", "3", "--walk=cc,cdcl", "--share=phases", data("real/hole6.cnf")});
  EXPECT_EQ(engine.status, 0);
  a = answer_of(engine.out);
  ASSERT_TRUE(a.named) << engine.out;
  EXPECT_EQ(a.walk, "cdcl");
  EXPECT_TRUE(a.shared);
  EXPECT_NE(engine.out.find("c portfolio: the engine and the walks share phases\n"),
            std::string::npos) << engine.out;
  EXPECT_GE(count_after(engine.out, "c summary: shared: engine rounds "), 1) << engine.out;
}

// Each direction of the exchange as -v shows it on a file that only the
// engine answers, in several rounds: with phases the engine takes some (the
// walks publish their best within their first chunks), with starts alone
// never any; either way its rounds double their conflict limit from 1000, so
// that R rounds spent at least the R - 1 full limits before the last.

TEST(CdclSharing, EachDirectionAsTheFiguresShowIt) {
  SKIP_WITHOUT_ENGINE();
  std::string file = temp_dir().write("php8.cnf", pigeonhole(8));
  struct direction_case {
    const char* share;
    bool phases;
  };
  for (const direction_case& c : {direction_case{"phases", true}, direction_case{"starts", false},
                                  direction_case{"phases,starts", true}}) {
    SCOPED_TRACE(c.share);
    // A walk starved by a loaded machine may publish nothing before the
    // engine's last round: a run with phases has three chances.
    SolverRun r;
    long long rounds = -1, taken = -1, conflicts = -1;
    for (int attempt = 0; attempt < (c.phases ? 3 : 1) && taken < 1; attempt++) {
      r = solver({"-v", "-j", "3", "--walk=cc,cdcl", std::string("--share=") + c.share, file});
      rounds = count_after(r.out, "c summary: shared: engine rounds ");
      taken = count_after(r.out, ", phases taken ");
      conflicts = count_after(r.out, "c summary: engine conflicts ");
    }
    portfolio_answer a = answer_of(r.out);
    ASSERT_TRUE(a.named) << r.out;
    ASSERT_EQ(a.walk, "cdcl") << r.out;
    ASSERT_GE(rounds, 3) << "the fixture wants several rounds: " << r.out;
    ASSERT_GE(conflicts, 0) << r.out;
    if (c.phases) {
      EXPECT_GE(taken, 1) << r.out;
      EXPECT_LE(taken, rounds) << r.out;
    } else {
      EXPECT_EQ(taken, 0) << r.out;
    }
    long long before_last = 1000 * ((1LL << (rounds - 1)) - 1);
    EXPECT_GE(conflicts, before_last) << r.out;
    EXPECT_LE(conflicts, before_last + (1000LL << (rounds - 1))) << r.out;
  }
}

}  // namespace
