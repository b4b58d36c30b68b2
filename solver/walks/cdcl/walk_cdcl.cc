// The complete engine as an entry of the walk table: a try is one run of
// the program solver-cdcl on the live formula (engine_run.h), and a search
// call waits a few milliseconds for its answer, so that the driver sees the
// time limit and the ending signals between calls.  It makes no flips, has
// no flip budgets, and can answer that the formula has no model.
//
// All of its state is of this process, made at the start of a try, so a
// worker forked after the build runs it as a single run does, unless the
// mode has it exchange assignments with the walks (cooperation.h).
#include "engine/engine_run.h"
#include "parallel/cooperation.h"
#include "walks/walk.h"

namespace {

// How long one search call waits for the answer.  A signal (the time
// limit among them) cuts the wait short, so this bounds only how late the
// progress lines of -v come.
constexpr int WAIT_MS = 10;

// Nothing of the formula to prepare: the engine takes it at its start.
void cdcl_build() {}

void cdcl_seed(unsigned s) { engine_begin((int)s); }

void cdcl_start_try() { engine_start(engine_share()); }

void cdcl_search(int, bool) { engine_wait(WAIT_MS); }

// No count of unsatisfied clauses: 1 stands for "no model yet".
int cdcl_unsat_count() { return engine_found_model() ? 0 : 1; }

}  // namespace

extern const walk cdcl_walk = {
    "cdcl",           "the complete engine (CaDiCaL's CDCL search)",
    false,            nullptr,
    cdcl_build,       cdcl_seed,
    cdcl_start_try,   cdcl_search,
    cdcl_unsat_count, nullptr,
    engine_refuted,   engine_model,
    engine_verbose_line, engine_failure,
    engine_end,       engine_summary_line,
    nullptr,          nullptr,
    engine_unavailable,
};
