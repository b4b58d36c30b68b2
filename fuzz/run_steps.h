// What the run target and its corpus replay do with one input: a whole run
// in single steps, each one cross-checked.  The input is read from a
// memory file; the store as read is held to the reader's rules and, when
// the tests' independent reader (tests/support/dimacs_check.h) reads the
// same bytes, compared with its formula literal by literal.  Then unit
// propagation, and for every walk of the table that flips two short tries of single
// steps, with the walk's state recounted from scratch after each one
// (tests/unit/harness.h).  Every assignment that a walk presents as a
// model goes through the solver's own check and, printed as the solver
// prints it, through the independent checker against the text.
//
// The input also picks how the default walk ranks its stacks and finds
// its neighbours (tuning.h): those change no step of a run, only the code
// that makes it, and the recount holds them all to the same state.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/support/store_check.h"
#include "base/output.h"
#include "dimacs_check.h"
#include "formula/check.h"
#include "formula/preprocess.h"
#include "formula/store.h"
#include "harness.h"
#include "input/reader.h"
#include "walks/cc/cc.h"
#include "walks/cc/state.h"
#include "walks/cc/tuning.h"
#include "walks/walk.h"

// What the steps reached, for a replay to show that it tested something.
struct RunTally {
  int read = 0;      // inputs that the solver read
  int compared = 0;  // of them, read by the independent reader too
  int searched = 0;  // inputs whose walks made steps
  int models = 0;    // models checked, by the solver and the independent checker
};

namespace run_steps_detail {

// Every recount costs about the size of the formula (variables, clauses
// and literals), some 200 ns an entry under the sanitizers: a formula of
// more than 5,000 entries gets fewer steps, so that no input takes more
// than half a second.
constexpr double CHECK_WORK = 2e6;
constexpr int TRIES = 2;
constexpr int FLIPS_PER_TRY = 200;
// A formula of more variables and clauses than this is read, compared and
// propagated, but not searched: its walks' builds and tries alone would
// take seconds under the sanitizers, and no code of the search is reached
// only by a formula that large (the modes below reach the code paths that
// the defaults keep for large formulas).
constexpr long SEARCHED_SIZE = 1000000;
// Above this many variables a model is checked as the assignment the walk
// hands over rather than as printed: the value lines of a large model come
// from the same code as those of a small one, and printing and reading
// back millions of values would take seconds.
constexpr int PRINTED_VARS = 20000;

// The selection's modes: the plain scans, rankings at every step, and
// rankings that switch on and off many times within a try; each with the
// neighbour lists and with the walk along the clauses instead.
constexpr RankingTuning RANKINGS[] = {
    RANKING_DEFAULTS,
    {0, 0, RANKING_DEFAULTS.bounds},
    {1, 0, RANKING_DEFAULTS.bounds},
    {-1, 2, {0, 6, 10, 3, 5}},
};
constexpr int NEIGHBOR_MODES[] = {-1, 1};

// What the lines captured around one call need.
struct Context {
  const walk* w;
  walk_state* s;
  int verified;
};
inline Context& context() {
  static Context c;
  return c;
}

inline std::string at(const walk& w, int t, int step, const std::string& what) {
  return std::string(w.name) + " walk, try " + std::to_string(t) + ", step " +
         std::to_string(step) + ": " + what;
}

// The walks that flip on courses of their own, each with the harness's
// recount of its state: the default walk's whole search state, the prob
// walk's break values and list.  The complete engine makes no steps of its
// own to recount, and is held to its answers by its own tests; auto runs
// one of these walks' courses.
struct stepped_walk {
  const walk* w;
  std::string (*recount)(walk_state* s);
};
inline std::string recount_cc(walk_state*) { return check_invariants(); }
inline const stepped_walk STEPPED_WALKS[] = {{&cc_walk, recount_cc},
                                             {&prob_walk, check_prob_state}};

// Whether the bytes may be compressed data that the solver decodes: then
// the formula it reads is not the text of the bytes, and the independent
// reader, which reads text, has nothing to compare.  Every format the solver
// decodes begins with bytes that no text holds within its first 13 (a
// control byte but white space, or a byte above 127: the xz, gzip and zstd
// magics, the zero bytes of a legacy lzma header's dictionary size), or
// with bzip2's "BZh".  A text that merely begins so is not compared either.
inline bool may_be_compressed(const uint8_t* data, size_t size) {
  if (size >= 3 && data[0] == 'B' && data[1] == 'Z' && data[2] == 'h') return true;
  for (size_t k = 0; k < size && k < 13; k++) {
    uint8_t b = data[k];
    bool blank = b == ' ' || (b >= '\t' && b <= '\r');
    if ((b < 32 && !blank) || b >= 127) return true;
  }
  return false;
}

// The store as read against the formula of the independent reader.
inline std::string same_formula(const Cnf& cnf) {
  if (cnf.vars != num_vars || (long)cnf.clauses.size() != num_clauses)
    return "the header as read differs from the independent reader's";
  for (int c = 0; c < num_clauses; c++) {
    const std::vector<int>& want = cnf.clauses[c];
    bool same = (long)want.size() == clause_length(c);
    for (int j = 0; same && j < clause_length(c); j++) {
      const lit_code l = clause_lits(c)[j];
      same = want[j] == (lit_sign(l) ? lit_var(l) : -lit_var(l));
    }
    if (!same)
      return "clause " + std::to_string(c) + " as read differs from the independent reader's";
  }
  return "";
}

// The first clause of the text that the assignment leaves false, or "".
inline std::string false_clause(const Cnf& cnf, const assignment& model) {
  for (size_t c = 0; c < cnf.clauses.size(); c++) {
    bool satisfied = false;
    for (int lit : cnf.clauses[c])
      satisfied = satisfied || model[lit > 0 ? lit : -lit] == (lit > 0 ? 1 : 0);
    if (!satisfied) return "clause " + std::to_string(c + 1) + " of the text is false";
  }
  return "";
}

// A try that ends without unsatisfied clauses presents a model.  Unless
// unit propagation met a conflict (then the formula has none), it must
// satisfy the file: the solver's check must pass it, and the independent
// checker must pass it as the value lines print it.  After a conflict
// both must refuse it.
inline std::string check_model(const walk& w, walk_state* s, int t, int step, const Cnf* cnf,
                               bool conflict) {
  context().w = &w;
  context().s = s;
  capture_stdout([] { context().verified = verify_sol(context().w->model(context().s)); });
  if ((context().verified == 1) == conflict)
    return at(w, t, step, conflict ? "the check passed a model after a conflict"
                                   : "the check refused the walk's model");
  if (!cnf) return "";
  std::string error;
  if (cnf->vars <= PRINTED_VARS) {
    std::string printed = capture_stdout([] {
      say("s SATISFIABLE");
      print_solution(context().w->model(context().s));
    });
    error = check_output(*cnf, printed);
  } else {
    error = false_clause(*cnf, w.model(s));
  }
  if (error.empty() == conflict)
    return at(w, t, step, conflict ? "the independent checker passed a model after a conflict"
                                   : "the independent checker refused the model: " + error);
  return "";
}

// Tries of single steps of one walk, the state recounted after each.
inline std::string walk_steps(const stepped_walk& sw, unsigned seed, int flips, const Cnf* cnf,
                              bool conflict, RunTally& tally) {
  const walk& w = *sw.w;
  walk_state* s = w.create("");
  // The instance goes on every way out.
  struct destroyer {
    const walk& w;
    walk_state* s;
    ~destroyer() { w.destroy(s); }
  } guard{w, s};
  w.build(s);
  w.seed(s, seed);
  for (int t = 0; t < TRIES; t++) {
    w.start_try(s);
    int step = 0;
    std::string e = sw.recount(s);
    if (!e.empty()) return at(w, t, step, "after the start of the try: " + e);
    // The first try without the fewest unsatisfied kept, the second with.
    bool track = t == 1;
    int fewest = w.unsat_count(s);
    while (step < flips && w.unsat_count(s) != 0) {
      int before = step;
      step = w.search(s, step, step + 1, track);
      if (step != before + 1) return at(w, t, step, "a search for one step made " +
                                                        std::to_string(step - before));
      e = sw.recount(s);
      if (!e.empty()) return at(w, t, step, e);
      if (w.unsat_count(s) < fewest) fewest = w.unsat_count(s);
      if (track && w.fewest_unsat(s) != fewest)
        return at(w, t, step, "fewest unsatisfied " + std::to_string(w.fewest_unsat(s)) +
                                  ", seen " + std::to_string(fewest));
    }
    if (w.unsat_count(s) == 0) {
      e = check_model(w, s, t, step, cnf, conflict);
      if (!e.empty()) return e;
      tally.models += cnf != nullptr;
    }
  }
  return "";
}

inline int memory_file_with(const uint8_t* data, size_t size) {
  int fd = memfd_create("run", 0);
  if (fd < 0) abort();
  for (size_t done = 0; done < size;) {
    ssize_t n = pwrite(fd, data + done, size - done, (off_t)done);
    if (n <= 0) abort();
    done += (size_t)n;
  }
  return fd;
}

}  // namespace run_steps_detail

// Returns "" or the first fault found, and counts what it reached in
// *tally.  The caller resets the store.
inline std::string run_steps(const uint8_t* data, size_t size, RunTally* tally = nullptr) {
  using namespace run_steps_detail;
  RunTally ignored;
  RunTally& counts = tally ? *tally : ignored;
  int fd = memory_file_with(data, size);
  int ok = parse_instance(fd, "fuzz");
  close(fd);
  if (ok != 1) return "";
  counts.read++;
  std::string e = store_breach(StoreStage::as_read);
  if (!e.empty()) return "as read: " + e;
  Cnf cnf;
  std::string unread;
  bool independent = !may_be_compressed(data, size) &&
                     parse_cnf(std::string((const char*)data, size), cnf, unread);
  if (independent) {
    e = same_formula(cnf);
    if (!e.empty()) return e;
    counts.compared++;
  }
  if (first_empty_clause >= 0) return "";  // the driver answers at once

  bool conflict = false;
  if (unitclause_queue_end_pointer > 0) {
    std::string said = capture_stdout([] { preprocess(); });
    conflict = said.find("c wants to fix a variable twice, forbid.") != std::string::npos;
  }
  e = store_breach(StoreStage::propagated);
  if (!e.empty()) return "after propagation: " + e;

  if ((long)num_vars + num_clauses > SEARCHED_SIZE) return "";

  uint64_t hash = fnv1a(std::string((const char*)data, size));
  const RankingTuning saved_ranking = ranking_tuning;
  const int saved_neighbors = neighbor_walk_mode;
  ranking_tuning = RANKINGS[(hash >> 32) % (sizeof RANKINGS / sizeof RANKINGS[0])];
  neighbor_walk_mode = NEIGHBOR_MODES[(hash >> 40) % 2];
  double size_of_formula = (double)num_vars + num_clauses + (double)clause_codes_used;
  double checks = CHECK_WORK / (size_of_formula + 1) / TRIES;
  int flips = checks < FLIPS_PER_TRY ? (int)checks : FLIPS_PER_TRY;
  counts.searched++;
  for (const stepped_walk& sw : STEPPED_WALKS)
    if (e.empty())
      e = walk_steps(sw, (unsigned)hash, flips, independent ? &cnf : nullptr, conflict, counts);
  ranking_tuning = saved_ranking;
  neighbor_walk_mode = saved_neighbors;
  return e;
}
