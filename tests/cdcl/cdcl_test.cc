// The complete engine driven through its client from the store, as a run
// drives it: read, propagate, hand over the live formula, take the answer.
// Every model is checked by the tests' own reader and checker against the
// file as it stands; every "no model" is one that picosat or the file's
// source confirms.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dimacs_check.h"
#include "engine.h"
#include "engine/cdcl_client.h"
#include "engine/shared_assignment.h"
#include "formula/check.h"
#include "formula/store.h"
#include "temp_dir.h"
#include "walks/cc/ranking.h"
#include "walks/walk.h"

namespace {

// The engine's model as the solver's output shows it.
std::string model_output() {
  std::string out = "s SATISFIABLE\nv";
  for (int v = 1; v <= num_vars; v++) {
    out += ' ';
    out += std::to_string(cdcl_model()[v] ? v : -v);
    if (v % 10 == 0 && v < num_vars) out += "\nv";
  }
  out += " 0\n";
  return out;
}

// Starts the engine on the store and waits for its answer.
int solve(int seed, shared_assignment* best = nullptr, shared_assignment* latest = nullptr) {
  cdcl_set_program(SOLVER_CDCL_BINARY);
  if (!cdcl_start(seed, {best, latest, true})) {
    ADD_FAILURE() << cdcl_error();
    return CDCL_FAILED;
  }
  EXPECT_GT(cdcl_engine_pid(), 0);
  for (int waited = 0; cdcl_poll(1000) == CDCL_RUNNING; waited++)
    if (waited == 120) break;  // cdcl_finish() stops it: the test fails below
  return cdcl_finish();
}

// The test's reading of a file, for the checker.
Cnf cnf_of(const std::string& text) {
  Cnf cnf;
  std::string error;
  EXPECT_TRUE(parse_cnf(text, cnf, error)) << error;
  return cnf;
}

// picosat's answer (10 or 20), or 0 when it is not installed.
int picosat(const std::string& path) {
  if (access("/usr/bin/picosat", X_OK) != 0) return 0;
  SolverRun r = run_program("/usr/bin/picosat", {"-n", path});
  return r.status;
}

struct SatCase {
  const char* name;
  std::string text;
};

// Files with a model: as read, with unit clauses that fix variables and
// shorten clauses (qg3-08, par8-2 and the small ones), a tautology, a
// repeated literal, variables that stand in no clause, and units that fix
// every variable so that no live clause is left.
std::vector<SatCase> sat_cases() {
  return {
      {"uf20-01", file_text(data("real/uf20-01.cnf"))},
      {"qg3-08 (141 units)", file_text(data("real/qg3-08.cnf"))},
      {"par8-2 (43 units)", file_text(data("real/par8-2.cnf"))},
      {"aim-50-2_0 (tautology)", file_text(data("real/aim-50-2_0-yes1-1.cnf"))},
      {"jnh1", file_text(data("real/jnh1.cnf"))},
      {"bw_large.a", file_text(data("real/bw_large.a.cnf"))},
      {"units shorten clauses",
       "p cnf 6 6\n1 0\n-1 2 3 0\n-1 -2 4 0\n-4 5 -1 0\n-2 -3 0\n5 6 -1 0\n"},
      {"chain of units fixes all", "p cnf 4 4\n1 0\n-1 2 0\n-2 -3 0\n3 4 -1 0\n"},
      {"repeated literal and unused variables", "p cnf 9 3\n2 2 -3 0\n3 -2 0\n-7 7 0\n"},
  };
}

TEST(CdclEngine, ModelsPassTheIndependentCheck) {
  SKIP_WITHOUT_ENGINE();
  for (const SatCase& c : sat_cases()) {
    SCOPED_TRACE(c.name);
    load(c.text);
    ASSERT_EQ(solve(1), CDCL_SAT) << cdcl_error();
    EXPECT_EQ(check_output(cnf_of(c.text), model_output()), "");
    EXPECT_EQ(verify_sol({cdcl_model(), 1}), 1);  // the solver's own check takes it too
  }
}

TEST(CdclEngine, NoModelOnUnsatisfiableFiles) {
  SKIP_WITHOUT_ENGINE();
  // The three of the benchmark set are unsatisfiable by their source; a
  // pigeonhole formula by construction.  Contradicting units: propagation
  // keeps the first value, and the engine must still see the conflict.
  std::vector<SatCase> cases = {
      {"uuf50-01", file_text(data("real/uuf50-01.cnf"))},
      {"hole6", file_text(data("real/hole6.cnf"))},
      {"dubois20", file_text(data("real/dubois20.cnf"))},
      {"pigeonhole 8", pigeonhole(8)},
      {"contradicting units", "p cnf 3 4\n1 0\n-1 2 0\n-2 0\n2 3 0\n"},
      {"units against a binary clause", "p cnf 2 3\n1 0\n2 0\n-1 -2 0\n"},
  };
  for (const SatCase& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.text);
    EXPECT_EQ(solve(1), CDCL_UNSAT) << cdcl_error();
  }
}

// Random 3-SAT at ratio 5 (nearly always without a model) and at the
// threshold (about half and half), each answer as picosat gives it, and
// every model checked.
TEST(CdclEngine, RandomFormulasAgreeWithPicosat) {
  SKIP_WITHOUT_ENGINE();
  if (access("/usr/bin/picosat", X_OK) != 0) GTEST_SKIP() << "picosat is not installed";
  TempDir dir("cdcl-test");
  struct { int vars, clauses, seed; } cases[] = {
      {100, 500, 1}, {150, 750, 2}, {200, 1000, 3}, {200, 1000, 4},
      {150, 639, 5}, {150, 639, 6}, {200, 852, 7}, {200, 852, 8},
  };
  int unsat = 0;
  for (const auto& c : cases) {
    std::string text = gen_ksat(c.vars, c.clauses, c.seed);
    std::string path = dir.write("f.cnf", text);
    SCOPED_TRACE("gen_ksat " + std::to_string(c.vars) + " " + std::to_string(c.clauses) +
                 " 3 " + std::to_string(c.seed));
    int expected = picosat(path);
    ASSERT_TRUE(expected == 10 || expected == 20);
    load(text);
    int r = solve(c.seed);
    EXPECT_EQ(r, expected);
    if (r == CDCL_SAT) {
      EXPECT_EQ(check_output(cnf_of(text), model_output()), "");
    }
    unsat += r == CDCL_UNSAT;
  }
  EXPECT_GE(unsat, 4);  // the ratio-5 formulas are the point of the table
}

// Units that propagation finds in conflict.  The warning alone proves
// nothing: a clause that holds both polarities of a variable can queue a
// unit that no model needs, and the formula may still have models.  Each
// answer must be picosat's, and each model must satisfy the file.
TEST(CdclEngine, ConflictWarningsAnsweredAsPicosatAnswers) {
  SKIP_WITHOUT_ENGINE();
  if (access("/usr/bin/picosat", X_OK) != 0) GTEST_SKIP() << "picosat is not installed";
  TempDir dir("cdcl-test");
  std::vector<SatCase> cases = {
      {"tautology queues a false unit", "p cnf 2 3\n2 -1 1 0\n-2 0\n1 0\n"},
      {"the same, other polarity", "p cnf 2 3\n2 1 -1 0\n-2 0\n-1 0\n"},
      {"tautology and a shortened clause", "p cnf 4 4\n3 -1 1 0\n-3 0\n1 0\n-4 -1 2 0\n"},
      {"units on both polarities", "p cnf 3 4\n1 -1 2 0\n1 0\n-1 0\n3 0\n"},
      {"repeated literal against a unit", "p cnf 2 3\n1 0\n-1 -1 0\n2 1 0\n"},
      {"chain of units", "p cnf 3 4\n1 0\n-1 2 0\n-2 0\n2 3 0\n"},
  };
  int sat = 0;
  for (const SatCase& c : cases) {
    SCOPED_TRACE(c.name);
    int expected = picosat(dir.write("f.cnf", c.text));
    ASSERT_TRUE(expected == 10 || expected == 20);
    load(c.text);
    int r = solve(1);
    EXPECT_EQ(r, expected);
    if (r == CDCL_SAT) {
      EXPECT_EQ(check_output(cnf_of(c.text), model_output()), "");
    }
    sat += expected == 10;
  }
  EXPECT_GE(sat, 3);  // the point of the table: warnings on formulas with models
}

TEST(CdclEngine, SameSeedSameModel) {
  SKIP_WITHOUT_ENGINE();
  // A formula with many models, so that a changed course shows in the model.
  std::string text = gen_ksat(200, 700, 11);
  std::vector<std::string> models;
  for (int seed : {7, 7, 8, 8}) {
    load(text);
    ASSERT_EQ(solve(seed), CDCL_SAT);
    models.push_back(model_output());
  }
  EXPECT_EQ(models[0], models[1]);
  EXPECT_EQ(models[2], models[3]);
}

// In turns the engine pauses inside its search, and a pause changes
// nothing of it: with turns of a few conflicts each, every answer and model
// is the one of the search without turns, and each pause comes at or after
// its limit with the figures so far.
TEST(CdclEngine, TurnsChangeNothingOfTheSearch) {
  SKIP_WITHOUT_ENGINE();
  cdcl_set_program(SOLVER_CDCL_BINARY);
  struct Case {
    const char* name;
    std::string text;
    int answer;
  };
  const Case cases[] = {
      {"random 3-SAT with many models", gen_ksat(200, 700, 11), CDCL_SAT},
      {"random 3-SAT at the threshold", gen_ksat(150, 640, 3), 0},
      {"bw_large.a", file_text(data("real/bw_large.a.cnf")), CDCL_SAT},
      {"hole6", file_text(data("real/hole6.cnf")), CDCL_UNSAT},
      {"pigeonhole 8", pigeonhole(8), CDCL_UNSAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.text);
    int whole = solve(5);
    std::string model = whole == CDCL_SAT ? model_output() : "";
    long long conflicts = cdcl_last_figures()->conflicts;
    if (c.answer) {
      EXPECT_EQ(whole, c.answer);
    }
    load(c.text);
    ASSERT_TRUE(cdcl_start(5, cdcl_share(), 3)) << cdcl_error();
    int r, pauses = 0;
    long long limit = 3, last = 0;
    for (int waited = 0; (r = cdcl_poll(1000)) == CDCL_RUNNING || r == CDCL_PAUSED; waited++) {
      ASSERT_LT(waited, 600) << "no answer";
      if (r == CDCL_RUNNING) continue;
      const cdcl_figures* f = cdcl_last_figures();
      EXPECT_GE(f->conflicts, limit);
      EXPECT_GE(f->conflicts, last);
      last = f->conflicts;
      pauses++;
      limit = f->conflicts + 3;
      cdcl_resume(limit);
    }
    EXPECT_EQ(cdcl_finish(), whole);
    EXPECT_EQ(cdcl_last_figures()->conflicts, conflicts);
    if (conflicts > 100) {
      EXPECT_GT(pauses, 2);
    }
    if (whole == CDCL_SAT) {
      EXPECT_EQ(model_output(), model);
    }
  }
}

void pause_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000};
  nanosleep(&t, nullptr);
}

// A paused engine waits for its next turn, and a stop ends it from there.
TEST(CdclEngine, APausedEngineStops) {
  SKIP_WITHOUT_ENGINE();
  cdcl_set_program(SOLVER_CDCL_BINARY);
  load(pigeonhole(11));  // minutes of search
  ASSERT_TRUE(cdcl_start(1, cdcl_share(), 50)) << cdcl_error();
  int pid = cdcl_engine_pid();
  int r = CDCL_RUNNING;
  for (int waited = 0; r == CDCL_RUNNING && waited < 100; waited++) r = cdcl_poll(100);
  ASSERT_EQ(r, CDCL_PAUSED);
  long long paused_at = cdcl_last_figures()->conflicts;
  EXPECT_GE(paused_at, 50);
  // Paused: it sleeps (once it has reached its wait, at once on a machine
  // that is not loaded), and makes no more conflicts.
  EXPECT_EQ(cdcl_poll(100), CDCL_RUNNING);
  char state = 0;
  for (int looks = 0; looks < 500 && (state = process_state(pid)) != 'S'; looks++) pause_ms(10);
  EXPECT_EQ(state, 'S');
  cdcl_stop();
  EXPECT_EQ(cdcl_finish(), CDCL_UNKNOWN);
  EXPECT_EQ(cdcl_last_figures()->conflicts, paused_at);
  EXPECT_NE(access(("/proc/" + std::to_string(pid)).c_str(), F_OK), 0) << "not reaped";
}

TEST(CdclEngine, FiguresOfTheSearch) {
  SKIP_WITHOUT_ENGINE();
  load(file_text(data("real/hole6.cnf")));
  ASSERT_EQ(solve(1), CDCL_UNSAT);
  const cdcl_figures* f = cdcl_last_figures();
  EXPECT_GT(f->conflicts, 0);
  EXPECT_GE(f->decisions, f->conflicts / 2);
  EXPECT_GT(f->propagations, f->decisions);
  EXPECT_EQ(f->rounds, 1);
}

TEST(CdclEngine, StopEndsTheSearchWithoutAnAnswer) {
  SKIP_WITHOUT_ENGINE();
  load(pigeonhole(11));  // minutes of search
  cdcl_set_program(SOLVER_CDCL_BINARY);
  ASSERT_TRUE(cdcl_start(1)) << cdcl_error();
  int pid = cdcl_engine_pid();
  EXPECT_EQ(cdcl_poll(200), CDCL_RUNNING);
  cdcl_stop();
  EXPECT_EQ(cdcl_finish(), CDCL_UNKNOWN);
  EXPECT_GT(cdcl_last_figures()->conflicts, 0);  // it came back with its figures
  EXPECT_EQ(cdcl_engine_pid(), -1);
  EXPECT_NE(access(("/proc/" + std::to_string(pid)).c_str(), F_OK), 0) << "not reaped";
}

double seconds_since(const struct timespec& start) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)(t.tv_sec - start.tv_sec) + (double)(t.tv_nsec - start.tv_nsec) * 1e-9;
}

// The engine looks at the stop while it takes in the formula, not only once
// it searches: told to stop at its start, it ends in a small part of the
// time that taking the formula in and answering at once takes.  The formula
// is large and easy: every clause holds a negative literal, so that its
// first guess, all false, is a model.
TEST(CdclEngine, AStopWhileTheFormulaLoadsEndsTheEngineAtOnce) {
  SKIP_WITHOUT_ENGINE();
  const int vars = 200000, clauses = 700000;
  std::string text = "p cnf " + std::to_string(vars) + " " + std::to_string(clauses) + "\n";
  unsigned x = 12345;
  auto var = [&] {
    x = x * 1103515245u + 12345u;
    return std::to_string((x >> 8) % vars + 1);
  };
  for (int c = 0; c < clauses; c++) text += "-" + var() + " " + var() + " " + var() + " 0\n";
  load(text);
  cdcl_set_program(SOLVER_CDCL_BINARY);

  struct timespec start;
  ASSERT_TRUE(cdcl_start(1)) << cdcl_error();
  clock_gettime(CLOCK_MONOTONIC, &start);
  int r = CDCL_RUNNING;
  for (int waited = 0; r == CDCL_RUNNING && waited < 120; waited++) r = cdcl_poll(1000);
  EXPECT_EQ(cdcl_finish(), CDCL_SAT);
  const double answered = seconds_since(start);

  ASSERT_TRUE(cdcl_start(1)) << cdcl_error();
  clock_gettime(CLOCK_MONOTONIC, &start);
  cdcl_stop();
  EXPECT_EQ(cdcl_finish(), CDCL_UNKNOWN);
  const double stopped = seconds_since(start);
  EXPECT_EQ(cdcl_last_figures()->propagations, 0);
  EXPECT_LT(stopped, answered / 4) << "answered in " << answered << " s, stopped in " << stopped
                                   << " s";
}

TEST(CdclEngine, MissingProgramIsAClearFailure) {
  load("p cnf 1 1\n1 0\n");
  cdcl_set_program("/nonexistent/solver-cdcl");
  EXPECT_EQ(cdcl_start(1), 0);
  EXPECT_NE(std::string(cdcl_error()).find("/nonexistent/solver-cdcl is not there"),
            std::string::npos)
      << cdcl_error();
  cdcl_set_program(nullptr);
}

// An engine that an ending signal ends before its handlers are in place
// (here a stand-in that sends it to itself at once, as a signal to the
// process group just after the fork does) was stopped by that signal, as
// its handler would have said: no answer, and the signal for the run to
// end by.  Any other signal is the engine's failure.
TEST(CdclEngine, AnEndingSignalBeforeTheHandlersIsTheEnginesStop) {
  TempDir dir("cdcl-test");
  load("p cnf 2 1\n1 2 0\n");
  struct death_case {
    int sig;
    int result;
  };
  for (death_case c : {death_case{SIGTERM, CDCL_UNKNOWN}, death_case{SIGINT, CDCL_UNKNOWN},
                       death_case{SIGXCPU, CDCL_UNKNOWN}, death_case{SIGKILL, CDCL_FAILED},
                       death_case{SIGSEGV, CDCL_FAILED}}) {
    SCOPED_TRACE(strsignal(c.sig));
    std::string fake = dir.write("fake-" + std::to_string(c.sig),
                                 "#!/usr/bin/env python3\nimport os, signal\n"
                                 "if " + std::to_string(c.sig) + " != signal.SIGKILL:\n"
                                 "    signal.signal(" + std::to_string(c.sig) + ", signal.SIG_DFL)\n"
                                 "os.kill(os.getpid(), " + std::to_string(c.sig) + ")\n");
    chmod(fake.c_str(), 0755);
    cdcl_set_program(fake.c_str());
    ASSERT_TRUE(cdcl_start(1)) << cdcl_error();
    for (int waited = 0; cdcl_poll(1000) == CDCL_RUNNING && waited < 60; waited++) {
    }
    EXPECT_EQ(cdcl_finish(), c.result) << cdcl_error();
    if (c.result == CDCL_UNKNOWN)
      EXPECT_EQ(cdcl_last_figures()->stop_signal, c.sig);
    else
      EXPECT_EQ(std::string(cdcl_error()),
                "c error: the complete engine was killed by signal " + std::to_string(c.sig));
  }
  cdcl_set_program(nullptr);
}

// In rounds: the engine takes its phases from a published best assignment
// and publishes its own after every round without an answer.
TEST(CdclEngine, RoundsTakePhasesAndPublishTheLatest) {
  SKIP_WITHOUT_ENGINE();
  std::string text = file_text(data("real/qg3-08.cnf"));
  load(text);
  shared_assignment* best = shared_assignment_create(num_vars);
  shared_assignment* latest = shared_assignment_create(num_vars);
  ASSERT_TRUE(best && latest);
  std::vector<unsigned char> values(num_vars + 1, 1);
  ASSERT_EQ(shared_assignment_publish(best, values.data(), 1, 5, 1), 1);
  ASSERT_EQ(solve(1, best, latest), CDCL_SAT);
  EXPECT_EQ(check_output(cnf_of(text), model_output()), "");
  EXPECT_GE(cdcl_last_figures()->rounds, 1);
  EXPECT_EQ(cdcl_last_figures()->phases_taken, 1);
  shared_assignment_close(best);
  shared_assignment_close(latest);

  // A formula that takes more than one round: the latest assignment is
  // there afterwards.
  load(pigeonhole(8));
  latest = shared_assignment_create(num_vars);
  ASSERT_EQ(solve(1, nullptr, latest), CDCL_UNSAT);
  EXPECT_GT(cdcl_last_figures()->rounds, 1);
  std::vector<unsigned char> got(num_vars + 1);
  uint64_t seen = 0;
  int unsat = 0;
  EXPECT_EQ(shared_assignment_read(latest, got.data(), &seen, &unsat), 1);
  shared_assignment_close(latest);
}

// Rounds from a best assignment published once, before the start: its
// phases are taken in one round only (no later round finds it new), the
// conflict limit doubles from round to round (1000, 2000, ...: the rounds
// but the last spend their limit whole), and the engine writes its view
// into the latest area, never into the walks' best.
TEST(CdclEngine, RoundsDoubleTheirLimitAndTakeEachBestOnce) {
  SKIP_WITHOUT_ENGINE();
  load(pigeonhole(8));
  shared_assignment* best = shared_assignment_create(num_vars);
  shared_assignment* latest = shared_assignment_create(num_vars);
  ASSERT_TRUE(best && latest);
  std::vector<unsigned char> values(num_vars + 1, 1);
  ASSERT_EQ(shared_assignment_publish(best, values.data(), 1, 5, 1), 1);
  uint64_t published = 0;
  int unsat = 0;
  ASSERT_EQ(shared_assignment_read(best, values.data(), &published, &unsat), 1);
  ASSERT_EQ(solve(1, best, latest), CDCL_UNSAT);
  const cdcl_figures& f = *cdcl_last_figures();
  ASSERT_GE(f.rounds, 3) << "the fixture wants several rounds";
  EXPECT_EQ(f.phases_taken, 1);
  long long spent_before_last = 1000 * ((1LL << (f.rounds - 1)) - 1);
  EXPECT_GE(f.conflicts, spent_before_last) << f.rounds << " rounds";
  EXPECT_LE(f.conflicts, spent_before_last + (1000LL << (f.rounds - 1))) << f.rounds << " rounds";
  uint64_t seen = published;
  EXPECT_EQ(shared_assignment_read(best, values.data(), &seen, &unsat), 0)
      << "the best area holds an assignment that no walk published";
  seen = 0;
  EXPECT_EQ(shared_assignment_read(latest, values.data(), &seen, &unsat), 1);
  shared_assignment_close(best);
  shared_assignment_close(latest);
}

}  // namespace
