// cdcl_run: the complete engine on one file, driven through the client as
// a run of the solver drives a walk, and the offline measures of its
// cooperation with the default walk.
//
//   cdcl_run [-t SECONDS] [-v] [MODE] FILE [SEED]
//
// Without a mode: reads the file, propagates its units, hands the live
// formula to solver-cdcl and prints the run's answer as the solver prints
// it ("s SATISFIABLE" with value lines after the check against the clauses
// as read, "s UNSATISFIABLE", or "s UNKNOWN" after -t or an ending signal).
// -v adds the engine's pid and figures as "c cdcl: ..." lines.
//
// Modes (figures on a "c cooperation:" line):
//   --phases-after=FLIPS  first FLIPS flips of the default walk, publishing
//                         its best assignment at every new minimum; then
//                         the engine searches in rounds with its phases
//                         from it (FLIPS 0: rounds with no phases at all)
//   --walk-after=MS       the engine searches in rounds for MS ms and
//                         publishes its latest assignment; then one try of
//                         the default walk starts from it (MS 0: from its
//                         own random draw) and runs until it finds a model
//                         or its flips reach 10^8
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/endings.h"
#include "base/output.h"
#include "engine/cdcl_client.h"
#include "engine/shared_assignment.h"
#include "formula/check.h"
#include "formula/preprocess.h"
#include "formula/store.h"
#include "input/reader.h"
#include "walks/cc/cc.h"
#include "walks/cc/state.h"
#include "walks/walk.h"

namespace {

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void line(const char* text, bool status = false) {
  begin_output();
  printf("%s\n", text);
  if (fflush(stdout) != 0) note_output_error(errno);
  if (status) note_status_printed();
  end_output();
}

void say_figures(const char* head) {
  const cdcl_figures* f = cdcl_last_figures();
  double s = f->seconds > 0 ? f->seconds : 1e-9;
  char text[256];
  snprintf(text, sizeof text,
           "c %s: conflicts %lld, decisions %lld, propagations %lld, "
           "%.0f propagations/s, %.3f s, rounds %d, phases taken %d",
           head, f->conflicts, f->decisions, f->propagations,
           (double)f->propagations / s, f->seconds, f->rounds, f->phases_taken);
  line(text);
}

// Waits for the engine's answer, stopping it on the time limit or an
// ending signal (both set the search's stop signal), or after `ms`.
int wait_engine(double ms) {
  double deadline = ms > 0 ? now() + ms / 1e3 : 0;
  for (;;) {
    if (cdcl_poll(50) != CDCL_RUNNING) break;
    if (search_stop_signal() || (deadline > 0 && now() >= deadline)) break;
  }
  return cdcl_finish();
}

// One try of the default walk from the current assignment, as far as
// `budget` flips, publishing the assignment at each new minimum.
void walk(int budget, shared_assignment* best) {
  step = 0;
  int fewest = unsat_stack_fill_pointer;
  if (best) shared_assignment_publish(best, &cur_soln[0], sizeof(var_slot), fewest, 1);
  while (step < budget && unsat_stack_fill_pointer != 0) {
    int v = pick_var();
    flip(v);
    time_stamp[v] = step;
    step++;
    if (best && unsat_stack_fill_pointer < fewest) {
      fewest = unsat_stack_fill_pointer;
      shared_assignment_publish(best, &cur_soln[0], sizeof(var_slot), fewest, 1);
    }
  }
}

// The answer r of the engine, or with from_walk of the default walk.
int answer(int r, bool verbose, bool from_walk = false) {
  if (verbose) say_figures("cdcl");
  if (r == CDCL_SAT) {
    const assignment model =
        from_walk ? cc_walk.model(nullptr) : assignment{cdcl_model(), 1};
    if (verify_sol(model) != 1) {
      line("c Sorry, something is wrong.");
      line("s UNKNOWN", true);
      return 0;
    }
    begin_output();
    line("s SATISFIABLE", true);
    print_solution(model);
    end_output();
    return 10;
  }
  if (r == CDCL_FAILED) {
    line(cdcl_error());
    line("s UNKNOWN", true);
    return 255;
  }
  line(r == CDCL_UNSAT ? "s UNSATISFIABLE" : "s UNKNOWN", true);
  return r == CDCL_UNSAT ? 20 : 0;
}

int run(int argc, char** argv) {
  double limit = 0;
  bool verbose = false;
  long phases_after = -1, walk_after = -1;
  const char* file = nullptr;
  int seed = 1;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (!strcmp(a, "-t") && i + 1 < argc)
      limit = atof(argv[++i]);
    else if (!strcmp(a, "-v"))
      verbose = true;
    else if (!strncmp(a, "--phases-after=", 15))
      phases_after = atol(a + 15);
    else if (!strncmp(a, "--walk-after=", 13))
      walk_after = atol(a + 13);
    else if (!file)
      file = a;
    else
      seed = atoi(a);
  }
  if (!file) {
    fprintf(stderr, "usage: cdcl_run [-t SECONDS] [-v] [--phases-after=FLIPS | "
                    "--walk-after=MS] FILE [SEED]\n");
    return 2;
  }
  if (limit > 0) arm_time_limit(limit);
  if (build_instance(file) == 0) {
    line("c cannot read the file");
    return 255;
  }
  if (first_empty_clause >= 0) {
    line("s UNSATISFIABLE", true);
    return 20;
  }
  srandom((unsigned)seed);
  if (unitclause_queue_end_pointer > 0) preprocess();
  begin_search(true);
  double start = now();

  shared_assignment* area = nullptr;
  if (phases_after >= 0 || walk_after >= 0) {
    area = shared_assignment_create(num_vars);
    if (!area) return 255;
  }
  if (phases_after > 0) {
    allocate_search_state();
    build_neighbor_relation();
    set_clause_weighting();
    init();
    walk((int)phases_after, area);
    if (unsat_stack_fill_pointer == 0) {
      char text[128];
      snprintf(text, sizeof text, "c cooperation: the walk solved it in %d flips", step);
      line(text);
      end_search();
      return answer(verify_sol(cc_walk.model(nullptr)) == 1 ? CDCL_SAT : CDCL_UNKNOWN, false, true);
    }
  }
  if (walk_after >= 0) {
    std::vector<int> start_values(num_vars + 1);
    if (walk_after > 0) {
      if (!cdcl_start(seed, {nullptr, area, false})) return answer(CDCL_FAILED, verbose);
      int r = wait_engine((double)walk_after);
      if (r == CDCL_SAT || r == CDCL_UNSAT) {
        line("c cooperation: the engine answered first");
        end_search();
        return answer(r, verbose);
      }
      std::vector<unsigned char> latest(num_vars + 1);
      uint64_t seen = 0;
      int unsat;
      if (shared_assignment_read(area, latest.data(), &seen, &unsat))
        for (int v = 1; v <= num_vars; v++) start_values[v] = latest[v];
      else
        walk_after = 0;  // no round ended: the walk starts from its draw
    }
    allocate_search_state();
    build_neighbor_relation();
    set_clause_weighting();
    init();
    if (walk_after > 0)
      for (int v = 1; v <= num_vars; v++)
        if (fix[v] != 1 && cur_soln[v] != start_values[v]) flip(v);
    int unsat_at_start = unsat_stack_fill_pointer;
    walk(100000000, nullptr);
    char text[160];
    snprintf(text, sizeof text,
             "c cooperation: walk from %s, unsat at start %d, flips %d, %s, %.3f s",
             walk_after > 0 ? "the engine" : "a random draw", unsat_at_start, step,
             unsat_stack_fill_pointer == 0 ? "solved" : "unsolved", now() - start);
    line(text);
    end_search();
    return answer(unsat_stack_fill_pointer == 0 && verify_sol(cc_walk.model(nullptr)) == 1 ? CDCL_SAT : CDCL_UNKNOWN,
                  false, true);
  }

  cdcl_share share;
  share.best = phases_after >= 0 ? area : nullptr;
  share.take_phases = true;
  if (!cdcl_start(seed, share))
    return answer(CDCL_FAILED, verbose);
  if (verbose) {
    char text[64];
    snprintf(text, sizeof text, "c cdcl: engine pid %d", cdcl_engine_pid());
    line(text);
  }
  int r = wait_engine(0);
  end_search();
  if (phases_after >= 0) {
    char text[128];
    snprintf(text, sizeof text, "c cooperation: engine after %ld flips, %.3f s",
             phases_after, now() - start);
    line(text);
  }
  int stop = search_stop_signal();
  int status = answer(r, verbose);
  if (stop && stop != SIGALRM) end_run_by_signal(stop);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  install_signal_endings();
  int status = run(argc, argv);
  return finish_output(status == 255 ? 255 : 0);
}
