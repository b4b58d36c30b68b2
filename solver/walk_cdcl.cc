// The complete engine as an entry of the walk table: a try is one run of
// the program solver-cdcl on the live formula (cdcl_client.h), and a search
// call waits a few milliseconds for its answer, so that the driver sees the
// time limit and the ending signals between calls.  It makes no flips, has
// no flip budgets, and can answer that the formula has no model.  A model
// comes back in cur_soln, where the check and the value lines read it as
// they read the default walk's.
//
// All of its state is of this process, made at the start of a try, so a
// worker forked after the build runs it as a single run does, unless the
// mode has it exchange assignments with the walks (cooperation.h).
#include <signal.h>

#include <cstdio>

#include "cdcl_client.h"
#include "cooperation.h"
#include "solver.h"
#include "walk.h"

namespace {

// How long one search call waits for the answer.  A signal (the time
// limit among them) cuts the wait short, so this bounds only how late the
// progress lines of -v come.
constexpr int WAIT_MS = 10;

int seed;
int result = CDCL_UNKNOWN;  // of the current try: CDCL_RUNNING while it runs
bool answered_before;       // a try of this run ended with a model
const char* failure_line;   // why the walk cannot go on, or nullptr

// The result of an engine that has ended.  One that an ending signal
// stopped without an answer ends the run as that signal would: a signal
// sent to the process group has reached the solver too, and one that
// reached the engine alone (its own CPU-time limit: SIGXCPU) is raised
// here, where the handler turns it into the search's stop.
void take(int r) {
  result = r;
  if (r == CDCL_FAILED) failure_line = cdcl_error();
  if (r != CDCL_UNKNOWN) return;
  failure_line = "c error: the complete engine stopped without an answer";
  int sig = cdcl_last_figures()->stop_signal;
  if (sig) raise(sig);
}

// Nothing of the formula to prepare: the engine takes it at its start.
void cdcl_build() {}

// The seed of the run, which every try of the engine starts from; the run
// starts with no answer of an earlier one.
void cdcl_seed(unsigned s) {
  seed = (int)s;
  result = CDCL_UNKNOWN;
  answered_before = false;
  failure_line = nullptr;
}

// A second try after a model can only follow a model that failed the
// check: the engine would give the same one again.
void cdcl_start_try() {
  if (answered_before) {
    result = CDCL_UNKNOWN;
    failure_line = "c error: the complete engine's model does not satisfy the clauses as read";
    return;
  }
  if (!cdcl_start(seed, engine_share())) {
    take(CDCL_FAILED);
    return;
  }
  result = CDCL_RUNNING;
}

void cdcl_search(int, bool) {
  if (result != CDCL_RUNNING) return;
  int r = cdcl_poll(WAIT_MS);
  if (r == CDCL_RUNNING) return;
  take(cdcl_finish());  // reaped at once; on a model, cur_soln holds it
  answered_before = result == CDCL_SAT;
}

// No count of unsatisfied clauses: 1 stands for "no model yet".
int cdcl_unsat_count() { return result == CDCL_SAT ? 0 : 1; }

bool cdcl_refuted() { return result == CDCL_UNSAT; }

assignment cdcl_model() { return cc_walk.model(); }  // cur_soln, as the default walk's

const char* cdcl_verbose_line() {
  static char line[320];
  const char* program = cdcl_program();
  snprintf(line, sizeof line, "cdcl engine: %s", program ? program : "none in this build");
  return line;
}

const char* cdcl_failure() { return failure_line; }

// Stops an engine that still searches (the time limit, a signal) through
// its stop flag, and reaps it.
void cdcl_end() {
  if (result == CDCL_RUNNING) result = cdcl_finish();
}

const char* cdcl_summary_line() {
  static char line[256];
  const cdcl_figures* f = cdcl_last_figures();
  double per_second = f->seconds > 0 ? (double)f->propagations / f->seconds : 0;
  snprintf(line, sizeof line,
           "summary: engine conflicts %lld, decisions %lld, propagations %lld, "
           "%.0f propagations/s, engine search %.3f s",
           f->conflicts, f->decisions, f->propagations, per_second, f->seconds);
  return line;
}

}  // namespace

extern const walk cdcl_walk = {
    "cdcl",           "the complete engine (CaDiCaL's CDCL search)",
    false,            nullptr,
    cdcl_build,       cdcl_seed,
    cdcl_start_try,   cdcl_search,
    cdcl_unsat_count, nullptr,
    cdcl_refuted,     cdcl_model,
    cdcl_verbose_line, cdcl_failure,
    cdcl_end,         cdcl_summary_line,
    nullptr,          nullptr,
};
