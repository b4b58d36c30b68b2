// The exchange between the complete engine and the walks of the parallel
// mode (see cooperation.h).  The parent makes the shared areas before the
// fork, so that every worker and every engine they start reaches the same
// ones; each worker keeps its own copy for a try's start and its counts.
#include "run/cooperation.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/memory.h"
#include "base/output.h"
#include "engine/cdcl_client.h"
#include "engine/shared_assignment.h"
#include "formula/store.h"
#include "run/driver.h"
#include "run/options.h"
#include "walks/walk.h"

namespace {

int directions;             // of the run, 0 outside a sharing run
shared_assignment* best;    // the walks' best, for the engine
shared_assignment* latest;  // the engine's view, for the walks' starts

// A worker's own.
unsigned char* start_values;  // the view a try starts from
uint64_t latest_seen;         // the generation of the view taken last
long long published;          // best assignments this worker published
int starts_taken;             // tries begun from the engine's view
bool engine_joined;           // this worker's engine took part

bool start_from_view(const walk& w, walk_state* s, int) {
  int unsat;
  if (!shared_assignment_read(latest, start_values, &latest_seen, &unsat)) return false;
  w.start_try_from(s, start_values);
  starts_taken++;
  return true;
}

}  // namespace

bool prepare_sharing(const run_options& o) {
  directions = sharing_directions(o);
  if (directions == 0) return true;
  // The engine's view is made from the walks' best, so both directions
  // need the best area.
  best = shared_assignment_create(num_vars);
  if (best && (directions & SHARE_STARTS)) latest = shared_assignment_create(num_vars);
  if (best && (latest || !(directions & SHARE_STARTS))) return true;
  say_last("c out of memory: the assignments shared between the workers");
  return false;
}

bool join_sharing(const walk& w, walk_state* s) {
  if (directions == 0) return false;
  if (w.join_exchange) {
    walk_exchange e;
    e.best = best;
    e.latest = latest;
    e.take_phases = (directions & SHARE_PHASES) != 0;
    w.join_exchange(s, e);
    engine_joined = true;
    return false;
  }
  if (!w.flips) return false;
  if (latest && w.start_try_from) {
    start_values = (unsigned char*)checked_alloc((size_t)num_vars + 1, "a shared start");
    start_tries_with(start_from_view);
  }
  return true;
}

void share_after_chunk(const walk& w, walk_state* s) {
  if (!best || !w.flips) return;
  int unsat = w.unsat_count(s);
  if (unsat >= shared_assignment_unsat(best)) return;
  assignment a = w.model(s);
  published += shared_assignment_publish(best, a.base, (long)a.stride, unsat, 1);
}

shared_assignment* sharing_best_area() { return best; }

bool course_was_shared(const walk&) { return engine_joined || starts_taken > 0; }

const char* sharing_summary(const walk& w) {
  static char line[160];
  if (directions == 0) return nullptr;
  if (w.join_exchange) {
    const cdcl_figures* f = cdcl_last_figures();
    snprintf(line, sizeof line, "summary: shared: engine rounds %d, phases taken %d", f->rounds,
             f->phases_taken);
  } else {
    snprintf(line, sizeof line, "summary: shared: best assignments published %lld, tries "
             "started from the engine %d", published, starts_taken);
  }
  return line;
}
