// One run of the complete engine as a walk drives it (engine_run.h).
#include "engine/engine_run.h"

#include <limits.h>
#include <signal.h>

#include <cstdio>

namespace {

int seed;
int state = CDCL_UNKNOWN;
const char* failure_line;   // why the run cannot go on, or nullptr

// The result of an engine that has ended.  One that an ending signal
// stopped without an answer ends the run as that signal would: a signal
// sent to the process group has reached the solver too, and one that
// reached the engine alone (its own CPU-time limit: SIGXCPU) is raised
// here, where the handler turns it into the search's stop.
void take(int r) {
  state = r;
  if (r == CDCL_FAILED) failure_line = cdcl_error();
  if (r != CDCL_UNKNOWN) return;
  failure_line = "c error: the complete engine stopped without an answer";
  int sig = cdcl_last_figures()->stop_signal;
  if (sig) raise(sig);
}

}  // namespace

int engine_state() { return state; }

void engine_begin(int s) {
  seed = s;
  state = CDCL_UNKNOWN;
  failure_line = nullptr;
}

bool engine_start(const cdcl_share& share, long long first_turn) {
  // A start after a model follows a model that failed the check: the
  // engine would give the same one again.
  if (state == CDCL_SAT) {
    state = CDCL_UNKNOWN;
    failure_line = "c error: the complete engine's model does not satisfy the clauses as read";
    return false;
  }
  if (!cdcl_start(seed, share, first_turn)) {
    take(CDCL_FAILED);
    return false;
  }
  state = CDCL_RUNNING;
  return true;
}

int engine_wait(int ms) {
  if (state != CDCL_RUNNING) return state;
  int r = cdcl_poll(ms);
  if (r == CDCL_RUNNING || r == CDCL_PAUSED) {
    state = r;
    return state;
  }
  take(cdcl_finish());  // reaped at once
  return state;
}

void engine_resume(long long limit) {
  if (state != CDCL_PAUSED) return;
  cdcl_resume(limit);
  state = CDCL_RUNNING;
}

void engine_end() {
  if (state == CDCL_RUNNING || state == CDCL_PAUSED) state = cdcl_finish();
}

bool engine_found_model() { return state == CDCL_SAT; }
bool engine_refuted() { return state == CDCL_UNSAT; }

assignment engine_model() { return {cdcl_model(), 1}; }

const char* engine_failure() { return failure_line; }

const char* engine_unavailable() {
  static char line[PATH_MAX + 96];
  if (cdcl_program()) return nullptr;
  snprintf(line, sizeof line, "no complete engine: %s is not there (it is built with libcadical-dev)",
           cdcl_program_path());
  return line;
}

const char* engine_verbose_line() {
  static char line[320];
  const char* program = cdcl_program();
  snprintf(line, sizeof line, "cdcl engine: %s", program ? program : "none in this build");
  return line;
}

// While the engine runs, what it published last; once it ended, its
// figures.
long long engine_conflicts() {
  long long now = cdcl_conflicts_now();
  return now > 0 ? now : cdcl_last_figures()->conflicts;
}

const char* engine_summary_line() {
  static char line[256];
  const cdcl_figures* f = cdcl_last_figures();
  double per_second = f->seconds > 0 ? (double)f->propagations / f->seconds : 0;
  snprintf(line, sizeof line,
           "summary: engine conflicts %lld, decisions %lld, propagations %lld, "
           "%.0f propagations/s, engine search %.3f s",
           f->conflicts, f->decisions, f->propagations, per_second, f->seconds);
  return line;
}
