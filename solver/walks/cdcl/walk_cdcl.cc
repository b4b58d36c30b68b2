// The complete engine as an entry of the walk table: a try is one run of
// the program solver-cdcl on the live formula (engine/engine_run.h), and a
// search call waits a few milliseconds for its answer, so that the driver
// sees the time limit and the ending signals between calls.  It makes no
// flips, has no flip budgets, and can answer that the formula has no model.
//
// Its instance holds what the parallel mode's exchange hands it; the
// engine itself is the process's one (engine_run.h), started at the try, so
// a worker forked after the build runs it as a single run does, unless the
// mode has it exchange assignments with the walks.
#include "base/memory.h"
#include "engine/engine_run.h"
#include "walks/walk.h"

namespace {

// How long one search call waits for the answer.  A signal (the time
// limit among them) cuts the wait short, so this bounds only how late the
// progress lines of -v come.
constexpr int WAIT_MS = 10;

struct cdcl_state : walk_state {
  cdcl_share share;  // of the parallel mode's exchange, empty outside it
};

cdcl_state& of(walk_state* s) { return *static_cast<cdcl_state*>(s); }

walk_state* cdcl_create(const char*) { return new_object<cdcl_state>("the walk cdcl"); }
void cdcl_destroy(walk_state* s) { delete_object(&of(s)); }

// Nothing of the formula to prepare: the engine takes it at its start.
void cdcl_build(walk_state*) {}

void cdcl_seed(walk_state*, unsigned s) { engine_begin((int)s); }

void cdcl_start_try(walk_state* s) { engine_start(of(s).share); }

int cdcl_search(walk_state*, int step, int, bool) {
  engine_wait(WAIT_MS);
  return step;
}

// No count of unsatisfied clauses: 1 stands for "no model yet".
int cdcl_unsat_count(walk_state*) { return engine_found_model() ? 0 : 1; }

bool cdcl_refuted(walk_state*) { return engine_refuted(); }
assignment cdcl_model(walk_state*) { return engine_model(); }
const char* cdcl_verbose_line(walk_state*) { return engine_verbose_line(); }
const char* cdcl_failure(walk_state*) { return engine_failure(); }
void cdcl_end(walk_state*) { engine_end(); }
const char* cdcl_summary_line(walk_state*) { return engine_summary_line(); }
long long cdcl_conflicts(walk_state*) { return engine_conflicts(); }

void cdcl_join_exchange(walk_state* s, const walk_exchange& e) {
  of(s).share = {e.best, e.latest, e.take_phases};
}

}  // namespace

extern const walk cdcl_walk = {
    .name = "cdcl",
    .description = "the complete engine (CaDiCaL's CDCL search)",
    .proves_unsat = true,
    .create = cdcl_create,
    .destroy = cdcl_destroy,
    .build = cdcl_build,
    .seed = cdcl_seed,
    .start_try = cdcl_start_try,
    .search = cdcl_search,
    .unsat_count = cdcl_unsat_count,
    .model = cdcl_model,
    .refuted = cdcl_refuted,
    .verbose_line = cdcl_verbose_line,
    .failure = cdcl_failure,
    .end = cdcl_end,
    .conflicts = cdcl_conflicts,
    .summary_line = cdcl_summary_line,
    .join_exchange = cdcl_join_exchange,
    .unavailable = engine_unavailable,
};
