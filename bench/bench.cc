// bench_run [--neighbors=rule|lists|walk] FILE SEED FLIPS
//
// Reads and builds one instance in-process, runs tries with the given seed
// until FLIPS flips are made (a try that finds a model is followed by a
// fresh one), and prints one line of key=value figures:
//
//   read_build_s  build_instance + preprocess + neighbour lists, in seconds
//   init_s        set_clause_weighting + init of the try
//   flips         flips made: FLIPS, or fewer when the first try solved
//                 and the following one did not within the rest
//   tries         tries made: after a model, fresh tries use up the budget
//   search_s      time spent in local_search
//   flips_per_s   flips / search_s (the flip loop alone, init not included)
//   solved        1 when the first try ended with every clause satisfied and
//                 the solver's own check agreed
//   model_bytes   the bytes the data model needs for this instance (below)
//   base_rss_mb   resident size at the start of main, before anything is read
//   peak_mb       System::memUsedPeak() at the end (peak virtual size)
//   maxrss_mb     getrusage(RUSAGE_SELF).ru_maxrss at the end
//   neighbors_s   build_neighbor_relation alone
//   walk          1 when the flip walks the clauses for the neighbours, 0
//                 when it reads lists; --neighbors sets neighbor_walk_mode
//                 before the build: rule (-1, the default), lists (0), walk
//                 (1).  Both ways make the same flips.
//   literals      literals of the live clauses
//   longest       length of the longest live clause
//   slot_entries  sum of n * (n - 1) over the live clauses of n literals:
//                 the neighbour entries before repeats are dropped
//   neighbor_entries  ints of the built lists, one terminator per list
//                 included (0 without lists)
//   live_vars     variables not fixed by unit propagation
//   course        a hash of the final assignment, the flips and the
//                 unsatisfied clauses: equal for runs of the same course
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "System.h"

#include "formula/check.h"
#include "formula/preprocess.h"
#include "formula/store.h"
#include "input/reader.h"
#include "walks/cc/cc.h"
#include "walks/cc/ranking.h"
#include "walks/cc/state.h"
#include "walks/cc/tuning.h"
#include "walks/walk.h"

static double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

static double rss_mb() {
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long size = 0, resident = 0;
  if (fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
  fclose(f);
  return (double)resident * sysconf(_SC_PAGESIZE) / 1048576.0;
}

// ---------------------------------------------------------------------------
// The data model: every byte the instance needs, and nothing the capacities
// reserve beyond it.
//
//   heap blocks    the clauses' literal codes, the occurrence lists, the
//                  copies as read (only when the file has unit clauses), the
//                  neighbour ints
//   per variable   (num_vars + 1) entries of each array sized MAX_VARS
//   per clause     num_clauses entries of each array sized MAX_CLAUSES
//                  (the offsets only when the clauses' lengths differ)
//   unit queue     the entries queued over the run
//   rankings       (4 * leaves - 1) / 3 nodes and leaves dirty ints and mark bytes
//                  per tree, and leaves pending ints, when the try ranks its
//                  stacks
//   read buffer    the reader's largest buffer, 4 MiB or what the file's
//                  size made it
//
// An array that this instance never touches counts 0.  When an array is
// added to or dropped from solver/, update the matching list here (grep
// solver/ for MAX_VARS, MAX_CLAUSES and RANK_LEAVES_MAX).
// ---------------------------------------------------------------------------

struct Part {
  const char* name;
  double bytes;
};

static Part parts[64];
static int part_count;

static void add(const char* name, double bytes) {
  if (part_count < 64) parts[part_count++] = {name, bytes};
}

#define PER_VAR(a) add(#a, (double)(num_vars + 1) * sizeof((a)[0]))
#define PER_CLAUSE(a) add(#a, (double)num_clauses * sizeof((a)[0]))

static double model_bytes(off_t file_size, bool had_units, bool ranked,
                          bool by_variable) {
  part_count = 0;
  (void)ranked;
  (void)by_variable;
  const double code = sizeof(lit_code);

  // Heap blocks.
  add("clause_codes", clause_codes_used * code);
  if (occurrences_built) add("occ_codes", occ_offset[num_vars + 1] * sizeof(occ_code));
  if (had_units)
    add("org_codes", (org_stride ? (double)org_stride * num_clauses : org_offset[num_clauses]) * code);
  add("neighbor_block", neighbor_block_entries * sizeof(int));

  // Per variable: store.h and state.h.
  if (occurrences_built) PER_VAR(occ_offset);
  PER_VAR(fix);
  // No lists at all when the flip walks the clauses for the neighbours.
  const bool lists = neighbor_block != nullptr;
  if (lists) PER_VAR(neighbor_offset);
  PER_VAR(cur_soln);
  PER_VAR(score);
  PER_VAR(unsat_app_count);
  PER_VAR(unsatvar_stack);
  PER_VAR(index_in_unsatvar_stack);
  PER_VAR(goodvar_stack);
  PER_VAR(already_in_goodvar_stack);
  PER_VAR(conf_change);
  PER_VAR(time_stamp);

  // Per clause: store.h and state.h.
  if (!clause_stride) PER_CLAUSE(clause_offset);
  PER_CLAUSE(clause_delete);
  if (had_units && !org_stride) PER_CLAUSE(org_offset);
  PER_CLAUSE(clause_weight);
  PER_CLAUSE(sat_count);
  PER_CLAUSE(sat_var);
  PER_CLAUSE(unsat_stack);  // index_in_unsat_stack shares sat_var's field

  add("unitclause_queue", (double)unitclause_queue_end_pointer * sizeof(lit_code));

  // The reader's buffer (reader.cc): it doubles from 16 KiB up to 4 MiB.
  double buffer = 16384;
  while (buffer < 4.0 * 1048576 && buffer < (double)file_size) buffer *= 2;
  add("read buffer", buffer);

  const double var_ints = (double)(num_vars + 1) * sizeof(int);
  // neighbors.cc: temp_neighbor only when the lists are built variable by
  // variable; neighbor_flag in both ways; the two slot arrays only when the
  // lists are built from slots.
  if (lists && by_variable) add("temp_neighbor (neighbors.cc)", var_ints);
  if (lists) add("neighbor_flag (neighbors.cc)", var_ints);
  if (lists && !by_variable) {
    add("slot_start (neighbors.cc)", var_ints);
    add("slot_fill (neighbors.cc)", var_ints);
  }
  // The candidate positions: a field of every variable's record (state.h).
  PER_VAR(index_in_goodvar_stack);
  // ranking.cc and flip.cc: the per-flip lists and the rankings, kept only
  // while the try ranks its stacks.
  if (ranked) {
    // Sized to the most scores one flip can change.
    const double flip_list = (double)touched_capacity * sizeof(int);
    add("touched (flip.cc)", flip_list);
    add("removal (flip.cc)", flip_list);
    for (const Ranking* r : {&good_ranking, &unsat_ranking}) {
      double leaves = r->leaves;
      add("ranking node (ranking.cc)", (4 * leaves - 1) / 3 * sizeof(r->node[0]));
      add("ranking dirty (ranking.cc)", leaves * sizeof(int));
      add("ranking marked (ranking.cc)", leaves * sizeof(unsigned char));
    }
    add("unsat_pending", unsat_ranking.leaves * sizeof(unsat_pending[0]));
  }

  double total = 0;
  for (int i = 0; i < part_count; i++) total += parts[i].bytes;
  return total;
}

int main(int argc, char** argv) {
  double base_rss = rss_mb();
  const char* program = argv[0];
  int mode = -1;
  if (argc > 1 && strncmp(argv[1], "--neighbors=", 12) == 0) {
    const char* m = argv[1] + 12;
    mode = strcmp(m, "rule") == 0 ? -1 : strcmp(m, "lists") == 0 ? 0
           : strcmp(m, "walk") == 0 ? 1 : -2;
    argv++;
    argc--;
  }
  if (argc != 4 || mode == -2) {
    fprintf(stderr, "usage: %s [--neighbors=rule|lists|walk] FILE SEED FLIPS\n",
            program);
    return 2;
  }
  if (mode != -1) neighbor_walk_mode = mode;
  const char* path = argv[1];
  int seed = atoi(argv[2]);
  int flips = atoi(argv[3]);
  struct stat st;
  off_t file_size = stat(path, &st) == 0 ? st.st_size : 0;

  double t0 = now();
  if (build_instance(path) == 0) {
    fprintf(stderr, "bench_run: cannot open %s\n", path);
    return 2;
  }
  if (first_empty_clause >= 0) {
    fprintf(stderr, "bench_run: %s has an empty clause, nothing to search\n",
            path);
    return 2;
  }
  srandom((unsigned)seed);
  bool had_units = unitclause_queue_end_pointer > 0;
  if (had_units) preprocess();
  build_occurrences();
  allocate_search_state();
  double tn = now();
  build_neighbor_relation();
  double t1 = now();

  set_clause_weighting();
  init();
  double t2 = now();
  local_search(flips);
  double t3 = now();
  long long made = step;
  bool solved = unsat_stack_fill_pointer == 0 && verify_sol(cc_walk.model(nullptr)) == 1;
  // An easy file is solved long before the budget, and a rate over a few
  // hundred flips says more about the caches than about the flip.  Further
  // tries, each from a fresh assignment as the solver would start one, use
  // up the rest; only their time in local_search counts.
  double search_s = t3 - t2;
  int tries_made = 1;
  while (solved && made < flips && unsat_stack_fill_pointer == 0) {
    set_clause_weighting();
    init();
    double t = now();
    local_search((int)(flips - made));
    search_s += now() - t;
    made += step;
    tries_made++;
  }

  // How the neighbour lists were built, for the arrays it touches: long
  // clauses, or slots too large for 32-bit offsets, take the way variable
  // by variable (neighbors.cc).
  int longest = 0;
  double literals = 0;
  for (int c = 0; c < num_clauses; c++) {
    if (clause_delete[c] == 1) continue;
    literals += clause_length(c);
    if (clause_length(c) > longest) longest = clause_length(c);
  }
  double slots = (longest > 1 ? longest - 1 : 0) * literals + 1;
  bool by_variable = longest > 5 || slots > 4294967295.0;
  bool ranked = false;
  ranked = ranking_on;
  double model = model_bytes(file_size, had_units, ranked, by_variable);

  double slot_entries = 0;
  for (int c = 0; c < num_clauses; c++)
    if (clause_delete[c] != 1)
      slot_entries += (double)clause_length(c) * (clause_length(c) - 1);
  int live_vars = 0;
  for (int v = 1; v <= num_vars; v++) live_vars += fix[v] != 1;
  // FNV-1a over the values, then the flips and the unsatisfied clauses.
  unsigned long long course = 1469598103934665603ull;
  auto mix = [&](long long x) {
    course ^= (unsigned long long)x;
    course *= 1099511628211ull;
  };
  for (int v = 1; v <= num_vars; v++) mix(cur_soln[v]);
  mix(made);
  mix(unsat_stack_fill_pointer);

  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  printf("vars=%d clauses=%d read_build_s=%.3f init_s=%.3f flips=%lld tries=%d "
         "search_s=%.3f flips_per_s=%.0f solved=%d model_bytes=%.0f "
         "base_rss_mb=%.1f peak_mb=%.0f maxrss_mb=%.1f neighbors_s=%.6f walk=%d "
         "literals=%.0f longest=%d slot_entries=%.0f neighbor_entries=%zu "
         "live_vars=%d course=%016llx\n",
         num_vars, num_clauses, t1 - t0, t2 - t1, made, tries_made, search_s,
         search_s > 0 ? made / search_s : 0.0, solved ? 1 : 0, model, base_rss,
         System::memUsedPeak(), ru.ru_maxrss / 1024.0, t1 - tn,
         neighbor_walk ? 1 : 0, literals, longest,
         slot_entries, neighbor_block_entries, live_vars, course);
  if (getenv("BENCH_MODEL_PARTS"))
    for (int i = 0; i < part_count; i++)
      fprintf(stderr, "  %-32s %14.0f\n", parts[i].name, parts[i].bytes);
  return 0;
}
