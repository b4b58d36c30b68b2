// The exchange between the complete engine and the walks of the parallel
// mode (see cooperation.h).  The parent makes the shared areas before the
// fork, so that every worker and every engine they start reaches the same
// ones; each worker keeps its own copy for a try's start and its counts.
#include "parallel/cooperation.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/memory.h"
#include "base/output.h"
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

bool flips(const walk& w) { return w.fewest_unsat != nullptr; }

bool is_engine(const walk& w) { return &w == &cdcl_walk; }

bool start_from_view(const walk& w, int) {
  int unsat;
  if (!shared_assignment_read(latest, start_values, &latest_seen, &unsat)) return false;
  w.start_try_from(start_values);
  starts_taken++;
  return true;
}

}  // namespace

int sharing_directions(const run_options& o) {
  if (o.jobs < 0) return 0;
  bool engine = false, walker = false;
  for (int k = 0; k < o.listed_walks; k++) {
    engine = engine || is_engine(*o.walk_list[k]);
    walker = walker || flips(*o.walk_list[k]);
  }
  return engine && walker ? o.share : 0;
}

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

bool join_sharing(const walk& w) {
  if (directions == 0 || !flips(w)) return false;
  if (latest && w.start_try_from) {
    start_values = (unsigned char*)checked_alloc((size_t)num_vars + 1, "a shared start");
    start_tries_with(start_from_view);
  }
  return true;
}

void share_after_chunk(const walk& w) {
  if (!best || !flips(w)) return;
  int unsat = w.unsat_count();
  if (unsat >= shared_assignment_unsat(best)) return;
  assignment a = w.model();
  // Every walk's assignment lies in ints, at a stride of whole ints.
  published += shared_assignment_publish(best, (const int*)a.base,
                                         (long)(a.stride / sizeof(int)), unsat, 1);
}

cdcl_share engine_share() {
  cdcl_share share;
  if (directions == 0) return share;
  share.best = best;
  share.latest = latest;
  share.take_phases = (directions & SHARE_PHASES) != 0;
  return share;
}

bool course_was_shared(const walk& w) {
  if (directions == 0) return false;
  return is_engine(w) || starts_taken > 0;
}

const char* sharing_summary(const walk& w) {
  static char line[160];
  if (directions == 0) return nullptr;
  if (is_engine(w)) {
    const cdcl_figures* f = cdcl_last_figures();
    snprintf(line, sizeof line, "summary: shared: engine rounds %d, phases taken %d", f->rounds,
             f->phases_taken);
  } else {
    snprintf(line, sizeof line, "summary: shared: best assignments published %lld, tries "
             "started from the engine %d", published, starts_taken);
  }
  return line;
}

const char* sharing_name(int bits) {
  static const char* const names[] = {"none", "phases", "starts", "phases,starts"};
  return names[bits & 3];
}

bool parse_sharing(const char* text, int* out) {
  if (strcmp(text, "none") == 0) {
    *out = 0;
    return true;
  }
  int bits = 0;
  for (const char* at = text;;) {
    const char* comma = strchr(at, ',');
    size_t length = comma ? (size_t)(comma - at) : strlen(at);
    if (length == 6 && strncmp(at, "phases", 6) == 0)
      bits |= SHARE_PHASES;
    else if (length == 6 && strncmp(at, "starts", 6) == 0)
      bits |= SHARE_STARTS;
    else
      return false;
    if (!comma) break;
    at = comma + 1;
  }
  *out = bits;
  return true;
}
