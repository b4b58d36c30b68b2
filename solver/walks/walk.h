// The walks: each search the driver can run is one entry of the table in
// walk.cc, with its name, its description, what callers need to know of it
// and its operations.  The driver calls the operations between chunks of
// flips, never inside the flip loop, and knows no walk by name; a walk's
// flip loop is its own.
//
// Every walk keeps its state in an instance of its own, which create()
// makes with the walk's settings and every operation gets back: two walks,
// or one walk with two settings, can be alive in one process at once, each
// built for itself.  (The default walk's hot arrays are static, for speed,
// so it has one instance at a time; only its own files see them.)
//
// The order of a run, as the driver makes the calls:
//
//   takes(settings)      when --walk=NAME[:SETTINGS] is parsed
//   create(settings)     after unit propagation, and then
//   build(state)         once: what the walk needs of the live formula
//   seed(state, seed)    once, after the build
//   verbose_line(state)  once, with -v
//   then per try:  start_try(state) (or, in the parallel mode's exchange
//                  with the complete engine, start_try_from()), and
//                  search(state, step, limit, track) (or search_work())
//                  until the limit of the try, a model (unsat_count() ==
//                  0), refuted() or failure()
//   end(state)           once, after the last try, on every ending of the
//                        tries (an answer, the budgets, a stop, a failure)
//   summary_line(state)  once, with -v, after end()
//   model(state)         for the check and the value lines
#pragma once

#include <cstddef>
#include <cstring>

#include "formula/assignment.h"

// A walk's own state: each walk's create() makes one of its own kind, a
// struct that derives from this one, which only its own files look into.
struct walk_state {};

struct shared_assignment;

// What an engine exchanges with the walks of the parallel mode (--share):
// where the walks publish their best assignment, which it takes its
// phases from when take_phases, and where it publishes its latest view for
// the walks' starts (or nullptr).
struct walk_exchange {
  shared_assignment* best = nullptr;
  shared_assignment* latest = nullptr;
  bool take_phases = false;
};

struct walk {
  const char* name;         // as --walk takes it
  const char* description;  // one line: "c walk NAME: DESCRIPTION", --help

  // What callers need to know of the walk.
  // It flips variables: --cutoff and --tries bound it, and it counts the
  // unsatisfied clauses (fewest_unsat).  A walk that does not flip gets
  // tries without a flip limit: a try ends with an answer or when the run
  // is stopped.
  bool flips = false;
  // It is an engine that can show that the formula has no model (refuted).
  bool proves_unsat = false;
  // It chooses another walk of the table and runs that walk's course (so a
  // check that steps every walk of the table need not step it too).
  bool chooses = false;
  // Its build reads the store and writes only its own instance (and what
  // the walk's instances share, under a lock of the walk's own), so that it
  // may run beside the builds of other walks.
  bool builds_apart = false;

  // Whether the walk takes these settings of --walk=NAME:SETTINGS ("" is
  // always taken: the walk's defaults).  nullptr: it takes none but "".
  bool (*takes)(const char* settings) = nullptr;
  // A new instance with settings that takes() accepted, not yet built.
  walk_state* (*create)(const char* settings) = nullptr;
  // Frees the instance and all it holds, after its last use (the model of
  // the run is printed by then).
  void (*destroy)(walk_state* state) = nullptr;
  // What the walk needs of the live formula after unit propagation.  It
  // draws no random number and does not depend on the seed, so that one
  // build can serve runs of many seeds.
  void (*build)(walk_state* state) = nullptr;
  // Seeds the walk's generator for the run; all tries go on with it.
  void (*seed)(walk_state* state, unsigned seed) = nullptr;
  // A new try: a fresh assignment and the state that follows from it.  The
  // fewest unsatisfied clauses of the try start at the count of this one.
  void (*start_try)(walk_state* state) = nullptr;
  // Steps from `step` of the try while it is below limit and
  // unsat_count() is not 0, one step a flip; an answer may end it earlier.
  // Returns the step reached.  With track_fewest the fewest of the try is
  // kept.
  int (*search)(walk_state* state, int step, int limit, bool track_fewest) = nullptr;
  // search() bounded by work as well as by steps: the walk counts what its
  // steps do in units of its own, each about as costly as another (at
  // least one a step, more for a step that walks more clauses, what a
  // rebuild between steps reads), and the call also ends once the work
  // reaches *work, after the step or rebuild that reached it.  It leaves
  // the work done in *work.  The driver sizes its chunks by this
  // count, so that a stretch of costly steps cannot make a chunk long.
  // Where the call ends changes nothing in the course.  nullptr: only
  // search(), whose steps are its work.
  int (*search_work)(walk_state* state, int step, int limit, bool track_fewest,
                     long long* work) = nullptr;
  int (*unsat_count)(walk_state* state) = nullptr;  // unsatisfied clauses now; 0: a model
  // The assignment of the last step, for the check and the value lines.
  assignment (*model)(walk_state* state) = nullptr;
  // The fewest unsatisfied clauses of the try, while tracked; a walk that
  // flips has it.
  int (*fewest_unsat)(walk_state* state) = nullptr;
  // The flips of the try after which its fewest unsatisfied clauses were
  // first reached, while tracked.  nullptr or a negative value: the driver
  // knows it only to the end of the chunk, and -v says "within" that many
  // flips.
  int (*fewest_step)(walk_state* state) = nullptr;
  // True once the walk has shown that the formula has no model; a walk
  // that proves_unsat has it.
  bool (*refuted)(walk_state* state) = nullptr;
  // A comment line (without "c ") on what the build chose, for -v, or
  // nullptr for none.
  const char* (*verbose_line)(walk_state* state) = nullptr;
  // The error line that ends the run with status 255 when the walk cannot
  // go on (its engine could not start, or ended without an answer), else
  // nullptr.  nullptr: it never fails.
  const char* (*failure)(walk_state* state) = nullptr;
  // Ends what the walk still runs outside the search calls: a process of
  // its own is stopped and reaped.  A walk with an end takes SIGINT,
  // SIGTERM and SIGXCPU during the search as a stop, as a verbose run
  // does, so that its end runs on those endings too.  nullptr: nothing.
  void (*end)(walk_state* state) = nullptr;
  // The conflicts of an engine's search so far, for the progress lines of
  // -v of a walk that does not flip.  nullptr: none.
  long long (*conflicts)(walk_state* state) = nullptr;
  // Comment lines (each without "c ", separated by newlines) for the
  // summary of -v, after end(), or nullptr for none.
  const char* (*summary_line)(walk_state* state) = nullptr;
  // It takes shared starts: a new try as start_try() makes it, but from the
  // given assignment instead of a random draw: values[v] (0 or 1) for v in
  // 1..num_vars, where the fixed variables keep their own values.  It
  // draws nothing, so the walk's course from here on is no longer its
  // single run's.
  void (*start_try_from)(walk_state* state, const unsigned char* values) = nullptr;
  // An engine that takes part in the parallel mode's exchange, before its
  // first try: its course is then no longer its single run's.
  void (*join_exchange)(walk_state* state, const walk_exchange& exchange) = nullptr;
  // Why the walk cannot run in this build (its engine program is missing),
  // for the error line when --walk names it, before any file is read, and
  // for -v when the mode's default list leaves it out; nullptr when it
  // can.  nullptr: it always can.
  const char* (*unavailable)() = nullptr;
};

// The table of walks, the default first: one name each, whose entry NAME_walk
// is defined in the walk's own folder.  A new walk is its folder and its
// name here.
#define SOLVER_WALKS(X) X(cc) X(prob) X(cdcl) X(auto)

#define SOLVER_DECLARE_WALK(name) extern const walk name##_walk;
SOLVER_WALKS(SOLVER_DECLARE_WALK)
#undef SOLVER_DECLARE_WALK

// The walks of the table in its order, and how many.
extern const walk* const walks[];
extern const int walk_count;

// The walk of this name, or nullptr.
const walk* find_walk(const char* name, size_t length);

// Whether w is the table's default walk (its first).
bool is_default_walk(const walk* w);

// The walk's steps from `step` up to limit, bounded by work too: through
// search_work() when the walk counts its work, else through search(),
// whose steps are then the work.  *work holds the bound before the call
// and the work done after it.  Returns the step reached.
int search_bounded(const walk& w, walk_state* s, int step, int limit, bool track_fewest,
                   long long* work);
