// The driver against the walk interface, with a scripted walk of the
// test's own: the order of the operations, the budgets and their absence,
// an answer of no model, the check and the value lines reading the
// assignment that the walk hands over, and chunks that stay short when the
// steps turn dear.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "dimacs_check.h"
#include "formula/store.h"
#include "harness.h"
#include "run/driver.h"
#include "run/options.h"
#include "temp_dir.h"
#include "walks/cc/state.h"
#include "walks/walk.h"

namespace {

// What the scripted walk does and what it was asked.
struct Script {
  bool budgets = true;
  int solve_at = -1;   // the step from which no clause is unsatisfied; -1 never
  int refute_at = -1;  // the step from which it has shown there is no model
  int fail_at = -1;    // the step from which it cannot go on
  std::vector<unsigned char> values;  // the assignment it hands over, 1..num_vars
  std::string calls;        // b(uild) s(eed) t(ry) e(nd) per operation
  unsigned seed = 0;
  long long steps = 0;
  // From this step on each step takes dear_us microseconds and counts
  // dear_us * 1000 units of work; -1: every step is cheap (one unit).
  int dear_from = -1;
  int dear_us = 0;
  double longest_call = 0;  // seconds, of any search call
};
Script script;

// The step the driver handed the walk last.
int step;

bool reached(int at) { return at >= 0 && step >= at; }

walk_state* fake_create(const char*) {
  static walk_state instance;
  return &instance;
}
void fake_destroy(walk_state*) { script.calls += "d"; }
void fake_build(walk_state*) { script.calls += "b"; }
void fake_seed(walk_state*, unsigned seed) {
  script.calls += "s";
  script.seed = seed;
}
void fake_start_try(walk_state*) {
  script.calls += "t";
  step = 0;
}
// One step of the script: its work, and for a dear one its time.
long long scripted_step() {
  if (!reached(script.dear_from)) return 1;
  auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(script.dear_us);
  while (std::chrono::steady_clock::now() < end) {
  }
  return script.dear_us * 1000LL;
}

int fake_search_work(walk_state*, int from, int limit, bool, long long* work) {
  auto start = std::chrono::steady_clock::now();
  long long bound = *work;
  *work = 0;
  step = from;
  while (step < limit && *work < bound && !reached(script.solve_at) &&
         !reached(script.refute_at) && !reached(script.fail_at)) {
    *work += scripted_step();
    step++;
    script.steps++;
  }
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  script.longest_call = std::max(script.longest_call, took);
  return step;
}
int fake_search(walk_state* s, int from, int limit, bool track) {
  long long unbounded = LLONG_MAX;
  return fake_search_work(s, from, limit, track, &unbounded);
}
int fake_unsat_count(walk_state*) { return reached(script.solve_at) ? 0 : 1; }
int fake_fewest(walk_state* s) { return fake_unsat_count(s); }
bool fake_refuted(walk_state*) { return reached(script.refute_at); }
assignment fake_model(walk_state*) { return {script.values.data(), 1}; }
const char* fake_failure(walk_state*) {
  return reached(script.fail_at) ? "c error: the walk broke" : nullptr;
}
void fake_end(walk_state*) { script.calls += "e"; }
const char* fake_summary(walk_state*) { return script.calls.c_str(); }

// A walk that flips has flip budgets; one that does not has none.
walk scripted_walk(bool budgets) {
  return {.name = "scripted",
          .description = "the test's walk",
          .flips = budgets,
          .create = fake_create,
          .destroy = fake_destroy,
          .build = fake_build,
          .seed = fake_seed,
          .start_try = fake_start_try,
          .search = fake_search,
          .search_work = fake_search_work,
          .unsat_count = fake_unsat_count,
          .model = fake_model,
          .fewest_unsat = budgets ? fake_fewest : nullptr,
          .refuted = fake_refuted};
}

// The scripted walk with every operation of a walk that runs an engine.
walk engine_walk() {
  walk w = scripted_walk(false);
  w.failure = fake_failure;
  w.end = fake_end;
  w.summary_line = fake_summary;
  return w;
}

const TempDir& temp_dir() {
  static TempDir dir("solver-driver");
  return dir;
}

// Runs the driver on the text with the walk, capturing what it prints.
struct DriverRun {
  std::string out;
  int status;
};
DriverRun run(const std::string& text, const walk& w, run_options o) {
  static run_options options;
  static int status;
  std::string path = temp_dir().write("formula.cnf", text);
  o.file = path.c_str();
  o.walk = &w;
  options = o;
  std::string out = capture_stdout([] { status = run_single(options); });
  return {out, status};
}

const char kFormula[] = "p cnf 3 2\n1 2 0\n-1 3 0\n";

TEST(Driver, BuildsAndSeedsOnceThenTriesWithinTheBudgets) {
  script = Script();
  walk w = scripted_walk(true);
  run_options o;
  o.seed = 7;
  o.cutoff = 100;
  o.tries = 3;
  DriverRun r = run(kFormula, w, o);
  EXPECT_EQ(r.out, "s UNKNOWN\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(script.calls, "bstttd");
  EXPECT_EQ(script.seed, 7u);
  EXPECT_EQ(script.steps, 300);
}

// A walk without flip budgets runs one try past any cutoff, over many
// chunks, until it answers; its model is checked and printed from the
// assignment it hands over (the default walk's is all false, which fails
// the first clause).
TEST(Driver, AWalkWithoutBudgetsRunsUntilItAnswers) {
  script = Script();
  script.solve_at = 100000;
  script.values = {0, 1, 0, 1};  // satisfies both clauses
  walk w = scripted_walk(false);
  run_options o;
  o.cutoff = 10;
  o.tries = 1;
  o.competition = true;
  DriverRun r = run(kFormula, w, o);
  EXPECT_EQ(r.out, "s SATISFIABLE\nv 1 -2 3 0\n");
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(script.calls, "bstd");
  EXPECT_EQ(script.steps, 100000);
}

// A model that fails the check is reported with the values the walk
// handed over, and the next try begins.
TEST(Driver, AFailedCheckReportsTheWalksValues) {
  script = Script();
  script.solve_at = 5;
  script.values = {0, 1, 0, 0};  // (-x1 v x3) is false
  walk w = scripted_walk(true);
  run_options o;
  o.tries = 2;
  DriverRun r = run(kFormula, w, o);
  const std::string report =
      "c clause 1 is not satisfied\nc -1 3 \nc 1 0 \nc Sorry, something is wrong.\n";
  EXPECT_EQ(r.out, report + report + "s UNKNOWN\n");
  EXPECT_EQ(script.calls, "bsttd");
}

// A walk that shows that the formula has no model ends the run with that
// answer, without a check, at once.
TEST(Driver, AnAnswerOfNoModel) {
  for (bool competition : {false, true}) {
    script = Script();
    script.refute_at = 40000;
    walk w = scripted_walk(false);
    run_options o;
    o.competition = competition;
    DriverRun r = run(kFormula, w, o);
    EXPECT_EQ(r.out, "s UNSATISFIABLE\n");
    EXPECT_EQ(r.status, competition ? 20 : 0);
    EXPECT_EQ(script.steps, 40000);
  }
}

// A walk that runs an engine: its end runs once on every ending of the
// tries, before the summary, which carries its line; a failure ends the run
// with the walk's line and status 255 in place of a status line.
TEST(Driver, AnEnginesEndOnEveryEndingAndItsFailure) {
  const struct {
    const char* name;
    int solve_at, refute_at, fail_at;
    const char* last_line;
    int status;
  } cases[] = {
      {"model", 30000, -1, -1, "v 1 -2 3 0", 10},
      {"no model", -1, 30000, -1, "s UNSATISFIABLE", 20},
      {"failure", -1, -1, 30000, "c error: the walk broke", 255},
      {"failure at the start", -1, -1, 0, "c error: the walk broke", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script = Script();
    script.solve_at = c.solve_at;
    script.refute_at = c.refute_at;
    script.fail_at = c.fail_at;
    script.values = {0, 1, 0, 1};
    walk w = engine_walk();
    run_options o;
    o.competition = true;
    o.verbose = true;
    DriverRun r = run(kFormula, w, o);
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), c.last_line);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(script.calls, "bsted");
    // The summary ends with the walk's line, written after its end.
    auto summary = std::find(lines.begin(), lines.end(), "c bste");
    EXPECT_NE(summary, lines.end()) << r.out;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "c error: the walk broke"),
              c.fail_at >= 0 ? 1 : 0);
  }
}

// Steps that turn dear after a long run of cheap ones, as the flips of a
// variable in hundreds of thousands of clauses do after a stretch of flips
// of variables in one or two: the chunks, sized from the cheap steps to
// tens of thousands of them, are bounded by the work the walk counts, and
// none takes long.  (Bounded by flips alone, the first chunk of dear steps
// here would take 2 s.)
TEST(Driver, ChunksStayShortWhenTheStepsTurnDear) {
  script = Script();
  script.dear_from = 300000;
  script.dear_us = 200;
  script.solve_at = script.dear_from + 10000;  // 2 s of dear steps
  script.values = {0, 1, 0, 1};
  walk w = scripted_walk(true);
  run_options o;
  DriverRun r = run(kFormula, w, o);
  EXPECT_EQ(r.out, "s SATISFIABLE\nv 1 -2 3 0\n");
  EXPECT_EQ(script.steps, script.solve_at);
  // About a millisecond each; the room is for a busy machine.
  EXPECT_LT(script.longest_call, 1.0);
}

}  // namespace
