// --walk=auto: one run for any formula on one core.  Its build chooses a
// walk by the shape of the live formula, and the run gives that walk and
// the complete engine turns, one after the other, each round's turns twice
// as long as the last round's, so that a formula that only one of them
// solves costs a bounded factor of that member's own time.
//
// The walk: the prob walk on uniform random k-SAT near the threshold (as
// its own build would, without restarts) and on formulas of mostly binary
// clauses (graph colouring, quasigroups: without restarts when no clause
// is longer than three literals, as in 3-colouring, else with them); the
// default walk elsewhere.  A uniform length alone is not enough for the
// prob walk: aim-50-1_6 has only 3-literal clauses, at a ratio of 1.6, and
// cc solves it 100 times faster, so the ratio must lie near the length's
// threshold too (the bands in tuning.h, measured in bench/README.md).
//
// Turns are counts, never clock time: flips for the walk, conflicts for the
// engine, sized from an estimate of what one costs on this formula, so that
// the same file, seed and options give the same output.  Each member runs
// the course of its own single run with the run's seed: the walk is the
// driver's walk, with its tries and budgets; the engine keeps its whole
// state between its turns, pausing inside its search (cdcl_client.h).  The
// first turn is the walk's, short enough that a formula it answers at once
// never starts the engine.  When the walk's budgets are spent the run ends,
// as the walk's own run does.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine_run.h"
#include "formula/shape.h"
#include "formula/store.h"
#include "walks/auto/tuning.h"
#include "walks/cc/state.h"
#include "walks/walk.h"

namespace {

// How long one look at the engine waits during its turn; a signal cuts the
// wait short.
constexpr int ENGINE_WAIT_MS = 10;

// The members in the order of their turns in a round.
enum member_id { WALK, ENGINE, MEMBERS };

struct member {
  bool taking_turns;  // false: the engine is not there
  double unit_ns;     // what one flip or conflict is estimated to cost
  double start_ns;    // what the engine's start is estimated to cost
  long long units;    // flips or conflicts made
  long long turn_end; // the units at which the current turn ends
  double allowed_ns;  // the estimated time of its turns in all rounds so far
  int turns;
};

const walk* chosen = &cc_walk;
member members[MEMBERS];
char reason[320];
char engine_missing[400];  // why the engine takes no turns, or ""
int current;               // whose turn it is
int round_number;          // the round of the current turn, from 0
int answered = -1;         // the member whose model the run ends with

// The estimated cost of a flip of walk w on a formula of this shape.
double flip_ns(const walk* w, const formula_shape& s) {
  if (w == &prob_walk) return AUTO_PROB_FLIP_NS + AUTO_PROB_FLIP_NS_PER_OCCURRENCE * s.occurrences;
  return AUTO_CC_FLIP_NS + AUTO_CC_FLIP_NS_PER_OCCURRENCE * s.occurrences;
}

double conflict_ns(double decisions_per_conflict, double propagations_per_conflict) {
  return AUTO_CONFLICT_NS + AUTO_DECISION_NS * decisions_per_conflict +
         AUTO_PROPAGATION_NS * propagations_per_conflict;
}

// Why the shape gives the walk it gives, for -v.
void explain(const formula_shape& s) {
  if (s.clauses == 0)
    snprintf(reason, sizeof reason, "no live clause");
  else if (s.mostly_binary && !s.uniform_random)
    snprintf(reason, sizeof reason,
             "%.0f%% of the live clauses have 2 literals, at least %.0f%%, the longest %d",
             100 * s.binary, 100 * MOSTLY_BINARY_SHARE, s.longest);
  else if (s.shortest != s.longest)
    snprintf(reason, sizeof reason, "live clauses of %d to %d literals, %.0f%% with 2",
             s.shortest, s.longest, 100 * s.binary);
  else if (s.threshold == 0)
    snprintf(reason, sizeof reason, "every live clause has %d literal%s", s.longest,
             s.longest == 1 ? "" : "s");
  else
    snprintf(reason, sizeof reason,
             "every live clause has %d literals, %d clauses over %d variables, "
             "ratio %.2f, %.2f times the threshold %.2f, %s %.2f..%.2f",
             s.longest, s.clauses, s.variables, s.ratio, s.ratio / s.threshold,
             s.threshold, s.uniform_random ? "within" : "outside", UNIFORM_RATIO_LOW,
             UNIFORM_RATIO_HIGH);
}

void auto_build() {
  formula_shape s = live_formula_shape();
  explain(s);
  chosen = &cc_walk;
  if (s.uniform_random) {
    chosen = &prob_walk;
    prob_walk.configure("");  // its own choice: no restarts here
  } else if (s.mostly_binary) {
    chosen = &prob_walk;
    prob_walk.configure(s.longest <= AUTO_BINARY_NORESTARTS_LONGEST ? "norestarts" : "restarts");
  }
  members[WALK] = {true, flip_ns(chosen, s), 0, 0, 0, 0, 0};
  const char* program = cdcl_program();
  engine_missing[0] = 0;
  if (!program)
    snprintf(engine_missing, sizeof engine_missing,
             "no complete engine: %s is not there (it is built with libcadical-dev)",
             cdcl_program_path());
  members[ENGINE] = {program != nullptr,
                     conflict_ns(AUTO_GUESS_DECISIONS_PER_CONFLICT,
                                 AUTO_GUESS_PROPAGATIONS_PER_CONFLICT),
                     AUTO_ENGINE_START_NS + AUTO_ENGINE_START_NS_PER_LITERAL * (double)s.literals,
                     0, 0, 0, 0};
  chosen->build();
}

// The estimated time a member is allowed in each turn of the round.
double round_ns() { return AUTO_FIRST_TURN_NS * pow(AUTO_TURN_GROWTH, round_number); }

// Every member is allowed the same estimated time a round; a member whose
// allowance so far is more than it has spent takes a turn up to it.  The
// engine's first turn pays for its start too: while its allowance does not
// cover the start, it waits for a round whose does.
bool begin_turn(int id) {
  member& m = members[id];
  m.allowed_ns += round_ns();
  double left = m.allowed_ns - m.start_ns - (double)m.units * m.unit_ns;
  if (left < m.unit_ns) return false;
  double units = ceil(left / m.unit_ns);
  if (units > 1e15) units = 1e15;
  current = id;
  m.turns++;
  m.turn_end = m.units + (long long)units;
  return true;
}

// The next member that takes a turn: after the last of a round, the first
// of the next round.  The walk takes a turn in every round.
void next_turn() {
  int id = current;
  for (;;) {
    id++;
    if (id == MEMBERS) {
      id = WALK;
      round_number++;
    }
    if (members[id].taking_turns && begin_turn(id)) return;
  }
}

void auto_seed(unsigned seed) {
  chosen->seed(seed);
  engine_begin((int)seed);
  for (member& m : members) {
    m.units = m.turns = 0;
    m.allowed_ns = 0;
  }
  round_number = 0;
  answered = -1;
  begin_turn(WALK);
}

void auto_start_try() {
  answered = -1;
  chosen->start_try();
}

// The walk's steps, as far as the driver's limit and its turn allow.
void walk_turn(int limit, bool track_fewest) {
  member& m = members[WALK];
  long long left = m.turn_end - m.units;
  int to = (long long)(limit - step) > left ? (int)(step + left) : limit;
  int from = step;
  chosen->search(to, track_fewest);
  m.units += step - from;
  if (chosen->unsat_count() == 0)
    answered = WALK;
  else if (m.units >= m.turn_end)
    next_turn();
}

// A look at the engine in its turn: started at its first, resumed after a
// pause, and waited for a few milliseconds.
void engine_turn() {
  member& m = members[ENGINE];
  int state = engine_state();
  if (state == CDCL_PAUSED) {
    engine_resume(m.turn_end);
  } else if (state != CDCL_RUNNING) {
    // The first turn; or, after a model of the engine that failed the
    // check, a start that fails as the walk cdcl's second try does.
    if (!engine_start(cdcl_share(), m.turn_end)) return;  // its failure ends the run
  }
  state = engine_wait(ENGINE_WAIT_MS);
  if (state == CDCL_RUNNING) return;
  const cdcl_figures* f = cdcl_last_figures();
  m.units = f->conflicts;
  if (state == CDCL_SAT) answered = ENGINE;
  if (state != CDCL_PAUSED) return;
  if (f->conflicts > 0)
    m.unit_ns = conflict_ns((double)f->decisions / (double)f->conflicts,
                            (double)f->propagations / (double)f->conflicts);
  next_turn();
}

void auto_search(int limit, bool track_fewest) {
  if (answered >= 0) return;
  if (current == WALK)
    walk_turn(limit, track_fewest);
  else
    engine_turn();
}

int auto_unsat_count() { return answered >= 0 ? 0 : chosen->unsat_count(); }
int auto_fewest_unsat() { return chosen->fewest_unsat(); }
int auto_fewest_step() { return chosen->fewest_step ? chosen->fewest_step() : -1; }

assignment auto_model() { return answered == ENGINE ? engine_model() : chosen->model(); }

void auto_start_try_from(const unsigned char* values) {
  answered = -1;
  chosen->start_try_from(values);
}

const char* member_name(int id) { return id == ENGINE ? "cdcl" : chosen->name; }
const char* unit_name(int id) { return id == ENGINE ? "conflicts" : "flips"; }

const char* auto_verbose_line() {
  static char line[1600];
  const char* more = chosen->verbose_line ? chosen->verbose_line() : nullptr;
  int n = snprintf(line, sizeof line, "walk auto chose %s: %s%s%s", chosen->name, reason,
                   more ? "; " : "", more ? more : "");
  if (!members[ENGINE].taking_turns) {
    snprintf(line + n, sizeof line - (size_t)n, "; no turns, %s", engine_missing);
    return line;
  }
  // What the first turns are estimated to be.
  const member& w = members[WALK];
  const member& e = members[ENGINE];
  snprintf(line + n, sizeof line - (size_t)n,
           "; turns with cdcl of about %.0f ms each at first, %g times as long each round: "
           "%s %.0f flips, cdcl %.0f conflicts after a start of %.1f ms",
           AUTO_FIRST_TURN_NS / 1e6, AUTO_TURN_GROWTH, chosen->name,
           ceil(AUTO_FIRST_TURN_NS / w.unit_ns), ceil(AUTO_FIRST_TURN_NS / e.unit_ns),
           e.start_ns / 1e6);
  return line;
}

const char* auto_summary_line() {
  static char line[1024];
  int n = snprintf(line, sizeof line, "summary: turns");
  for (int id = 0; id < MEMBERS; id++) {
    const member& m = members[id];
    if (m.turns == 0) continue;
    n += snprintf(line + n, sizeof line - (size_t)n, "%s %s %d (%lld %s)", id == WALK ? "" : ",",
                  member_name(id), m.turns, m.units, unit_name(id));
  }
  const char* who = answered >= 0 ? member_name(answered) : engine_refuted() ? "cdcl" : nullptr;
  n += snprintf(line + n, sizeof line - (size_t)n, who ? "; %s answered" : "; no answer", who);
  if (members[ENGINE].turns > 0)
    snprintf(line + n, sizeof line - (size_t)n, "\n%s", engine_summary_line());
  return line;
}

}  // namespace

// The walk keeps its flip budgets; the engine has none.
extern const walk auto_walk = {
    "auto",         "cc or prob by the formula's shape, in turns with cdcl",
    true,           nullptr,
    auto_build,     auto_seed,
    auto_start_try, auto_search,
    auto_unsat_count, auto_fewest_unsat,
    engine_refuted, auto_model,
    auto_verbose_line, engine_failure,
    engine_end,     auto_summary_line,
    auto_fewest_step, auto_start_try_from,
};
