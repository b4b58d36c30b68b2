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

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"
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

// The estimated cost of a flip of walk w on a formula of this shape.
double flip_ns(const walk* w, const formula_shape& s) {
  if (w == &prob_walk) return AUTO_PROB_FLIP_NS + AUTO_PROB_FLIP_NS_PER_OCCURRENCE * s.occurrences;
  return AUTO_CC_FLIP_NS + AUTO_CC_FLIP_NS_PER_OCCURRENCE * s.occurrences;
}

double conflict_ns(double decisions_per_conflict, double propagations_per_conflict) {
  return AUTO_CONFLICT_NS + AUTO_DECISION_NS * decisions_per_conflict +
         AUTO_PROPAGATION_NS * propagations_per_conflict;
}

const char* unit_name(int id) { return id == ENGINE ? "conflicts" : "flips"; }

struct auto_state : walk_state {
  const walk* chosen = &cc_walk;
  walk_state* instance = nullptr;  // the chosen walk's own
  member members[MEMBERS] = {};
  char reason[320] = "";
  char engine_missing[400] = "";  // why the engine takes no turns, or ""
  int current = WALK;             // whose turn it is
  int round_number = 0;           // the round of the current turn, from 0
  int answered = -1;              // the member whose model the run ends with
  char line[1600] = "";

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

  void build() {
    if (instance) chosen->destroy(instance);
    instance = nullptr;
    formula_shape s = live_formula_shape();
    explain(s);
    // The prob walk chooses its own restarts on uniform random formulas:
    // none there.
    const char* settings = "";
    chosen = &cc_walk;
    if (s.uniform_random) {
      chosen = &prob_walk;
    } else if (s.mostly_binary) {
      chosen = &prob_walk;
      settings = s.longest <= AUTO_BINARY_NORESTARTS_LONGEST ? "norestarts" : "restarts";
    }
    instance = chosen->create(settings);
    members[WALK] = {true, flip_ns(chosen, s), 0, 0, 0, 0, 0};
    const char* missing = cdcl_walk.unavailable();
    engine_missing[0] = 0;
    if (missing) snprintf(engine_missing, sizeof engine_missing, "%s", missing);
    members[ENGINE] = {missing == nullptr,
                       conflict_ns(AUTO_GUESS_DECISIONS_PER_CONFLICT,
                                   AUTO_GUESS_PROPAGATIONS_PER_CONFLICT),
                       AUTO_ENGINE_START_NS + AUTO_ENGINE_START_NS_PER_LITERAL * (double)s.literals,
                       0, 0, 0, 0};
    chosen->build(instance);
  }

  // The estimated time a member is allowed in each turn of the round.
  double round_ns() const { return AUTO_FIRST_TURN_NS * pow(AUTO_TURN_GROWTH, round_number); }

  // Every member is allowed the same estimated time a round; a member
  // whose allowance so far is more than it has spent takes a turn up to it.
  // The engine's first turn pays for its start too: while its allowance
  // does not cover the start, it waits for a round whose does.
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

  // The next member that takes a turn: after the last of a round, the
  // first of the next round.  The walk takes a turn in every round.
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

  void seed(unsigned seed) {
    chosen->seed(instance, seed);
    engine_begin((int)seed);
    for (member& m : members) {
      m.units = m.turns = 0;
      m.allowed_ns = 0;
    }
    round_number = 0;
    answered = -1;
    begin_turn(WALK);
  }

  // The walk's steps, as far as the driver's limit, its bound in work (the
  // walk's own count) and the turn allow.
  int walk_turn(int step, int limit, bool track_fewest, long long* work) {
    member& m = members[WALK];
    long long left = m.turn_end - m.units;
    int to = (long long)(limit - step) > left ? (int)(step + left) : limit;
    int reached = search_bounded(*chosen, instance, step, to, track_fewest, work);
    m.units += reached - step;
    if (chosen->unsat_count(instance) == 0)
      answered = WALK;
    else if (m.units >= m.turn_end)
      next_turn();
    return reached;
  }

  // A look at the engine in its turn: started at its first, resumed after
  // a pause, and waited for a few milliseconds.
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

  // The engine's turn does no work the driver counts: it waits a few
  // milliseconds at most.
  int search(int step, int limit, bool track_fewest, long long* work) {
    if (answered < 0 && current == WALK) return walk_turn(step, limit, track_fewest, work);
    *work = 0;
    if (answered < 0) engine_turn();
    return step;
  }

  const char* member_name(int id) const { return id == ENGINE ? "cdcl" : chosen->name; }

  const char* verbose_line() {
    const char* more = chosen->verbose_line ? chosen->verbose_line(instance) : nullptr;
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

  const char* summary_line() {
    int n = snprintf(line, sizeof line, "summary: turns");
    for (int id = 0; id < MEMBERS; id++) {
      const member& m = members[id];
      if (m.turns == 0) continue;
      n += snprintf(line + n, sizeof line - (size_t)n, "%s %s %d (%lld %s)",
                    id == WALK ? "" : ",", member_name(id), m.turns, m.units, unit_name(id));
    }
    const char* who = answered >= 0 ? member_name(answered) : engine_refuted() ? "cdcl" : nullptr;
    n += snprintf(line + n, sizeof line - (size_t)n, who ? "; %s answered" : "; no answer", who);
    if (members[ENGINE].turns > 0)
      snprintf(line + n, sizeof line - (size_t)n, "\n%s", engine_summary_line());
    return line;
  }
};

auto_state& of(walk_state* s) { return *static_cast<auto_state*>(s); }

walk_state* auto_create(const char*) { return new_object<auto_state>("auto"); }
void auto_destroy(walk_state* s) {
  auto_state* a = static_cast<auto_state*>(s);
  if (a->instance) a->chosen->destroy(a->instance);
  delete_object(a);
}
void auto_build(walk_state* s) { of(s).build(); }
void auto_seed(walk_state* s, unsigned seed) { of(s).seed(seed); }
void auto_start_try(walk_state* s) {
  auto_state& a = of(s);
  a.answered = -1;
  a.chosen->start_try(a.instance);
}
int auto_search_work(walk_state* s, int step, int limit, bool track_fewest, long long* work) {
  return of(s).search(step, limit, track_fewest, work);
}
int auto_search(walk_state* s, int step, int limit, bool track_fewest) {
  long long unbounded = LLONG_MAX;
  return of(s).search(step, limit, track_fewest, &unbounded);
}
int auto_unsat_count(walk_state* s) {
  auto_state& a = of(s);
  return a.answered >= 0 ? 0 : a.chosen->unsat_count(a.instance);
}
int auto_fewest_unsat(walk_state* s) { return of(s).chosen->fewest_unsat(of(s).instance); }
int auto_fewest_step(walk_state* s) {
  auto_state& a = of(s);
  return a.chosen->fewest_step ? a.chosen->fewest_step(a.instance) : -1;
}
bool auto_refuted(walk_state*) { return engine_refuted(); }
assignment auto_model(walk_state* s) {
  auto_state& a = of(s);
  return a.answered == ENGINE ? engine_model() : a.chosen->model(a.instance);
}
void auto_start_try_from(walk_state* s, const unsigned char* values) {
  auto_state& a = of(s);
  a.answered = -1;
  a.chosen->start_try_from(a.instance, values);
}
const char* auto_verbose_line(walk_state* s) { return of(s).verbose_line(); }
const char* auto_failure(walk_state*) { return engine_failure(); }
void auto_end(walk_state*) { engine_end(); }
const char* auto_summary_line(walk_state* s) { return of(s).summary_line(); }

}  // namespace

// The walk keeps its flip budgets; the engine has none.
extern const walk auto_walk = {
    .name = "auto",
    .description = "cc or prob by the formula's shape, in turns with cdcl",
    .flips = true,
    .chooses = true,
    .create = auto_create,
    .destroy = auto_destroy,
    .build = auto_build,
    .seed = auto_seed,
    .start_try = auto_start_try,
    .search = auto_search,
    .search_work = auto_search_work,
    .unsat_count = auto_unsat_count,
    .model = auto_model,
    .fewest_unsat = auto_fewest_unsat,
    .fewest_step = auto_fewest_step,
    .refuted = auto_refuted,
    .verbose_line = auto_verbose_line,
    .failure = auto_failure,
    .end = auto_end,
    .summary_line = auto_summary_line,
    .start_try_from = auto_start_try_from,
};
