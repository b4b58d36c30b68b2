// The walks: each search the driver can run is one entry of the table in
// walk.cc, with its name, its description and its operations.  The driver
// calls the operations between chunks of flips, never inside the flip loop,
// and knows no walk by name; a walk's flip loop is its own.
//
// The order of a run, as the driver makes the calls:
//
//   configure(settings)  when --walk=NAME[:SETTINGS] is parsed
//   build()              once, after unit propagation
//   seed(seed)           once, after the build
//   verbose_line()       once, with -v
//   then per try:  start_try() (or, in the parallel mode's exchange with
//                  the complete engine, start_try_from()), and
//                  search(limit, track) until the limit of the try, a model
//                  (unsat_count() == 0), refuted() or failure()
//   end()                once, after the last try, on every ending of the
//                        tries (an answer, the budgets, a stop, a failure)
//   summary_line()       once, with -v, after end()
//   model()              for the check and the value lines
#pragma once

#include <cstddef>
#include <cstring>

#include "formula/assignment.h"

struct walk {
  const char* name;         // as --walk takes it
  const char* description;  // one line: "c walk NAME: DESCRIPTION", --help
  // Whether --cutoff and --tries bound the walk.  A walk without flip
  // budgets gets tries without a flip limit: a try ends with an answer or
  // when the run is stopped.
  bool flip_budgets;
  // The settings of --walk=NAME:SETTINGS, taken when the option is parsed,
  // and "" for a plain --walk=NAME, which restores the walk's defaults;
  // false when the walk has no such settings.  nullptr: it takes none.
  bool (*configure)(const char* settings);
  // What the walk needs of the live formula after unit propagation.  It
  // draws no random number and does not depend on the seed, so that one
  // build can serve runs of many seeds.
  void (*build)();
  // Seeds the walk's generator for the run; all tries go on with it.
  void (*seed)(unsigned seed);
  // A new try: a fresh assignment and the state that follows from it.  The
  // fewest unsatisfied clauses of the try start at the count of this one.
  void (*start_try)();
  // Steps from the current `step` (driver.cc) while it is below limit and
  // unsat_count() is not 0, raising step by one per step; an answer may
  // end it earlier.  With track_fewest the fewest of the try is kept.
  void (*search)(int limit, bool track_fewest);
  int (*unsat_count)();   // unsatisfied clauses now; 0: a model
  // The fewest of the try, while tracked.  nullptr: the walk counts no
  // unsatisfied clauses (the progress line then leaves the count out).
  int (*fewest_unsat)();
  // True once the walk has shown that the formula has no model.  nullptr:
  // it never can.
  bool (*refuted)();
  // The assignment of the last step, for the check and the value lines.
  assignment (*model)();
  // A comment line (without "c ") on what the build chose, for -v, or
  // nullptr for none.
  const char* (*verbose_line)();
  // The error line that ends the run with status 255 when the walk cannot
  // go on (its engine could not start, or ended without an answer), else
  // nullptr.  nullptr: it never fails.
  const char* (*failure)();
  // Ends what the walk still runs outside the search calls: a process of
  // its own is stopped and reaped.  A walk with an end takes SIGINT,
  // SIGTERM and SIGXCPU during the search as a stop, as a verbose run
  // does, so that its end runs on those endings too.  nullptr: nothing.
  void (*end)();
  // Comment lines (each without "c ", separated by newlines) for the
  // summary of -v, after end(), or nullptr for none.
  const char* (*summary_line)();
  // The flips of the try after which its fewest unsatisfied clauses were
  // first reached, while tracked.  nullptr or a negative value: the driver
  // knows it only to the end of the chunk, and -v says "within" that many
  // flips.
  int (*fewest_step)() = nullptr;
  // A new try as start_try() makes it, but from the given assignment
  // instead of a random draw: values[v] (0 or 1) for v in 1..num_vars,
  // where the fixed variables keep their own values.  It draws nothing, so
  // the walk's course from here on is no longer its single run's.  nullptr:
  // the walk always draws its start.
  void (*start_try_from)(const unsigned char* values) = nullptr;
  // Why the walk cannot run in this build (its engine program is missing),
  // for the error line when --walk names it, before any file is read, and
  // for -v when the mode's default list leaves it out; nullptr when it
  // can.  nullptr: it always can.
  const char* (*unavailable)() = nullptr;
};

// The driver's try (driver.cc): the highest try number (the tries are 0 to
// max_tries, so this is the number of tries minus one), the flips of a try,
// the current try and its current step, which a walk's search advances.
extern int max_tries;
extern int max_flips;
extern int tries;
extern int step;

// The walks of the table, the default first, and how many.
extern const walk* const walks[];
extern const int walk_count;

// The walk of this name, or nullptr.
const walk* find_walk(const char* name, size_t length);

// The walks of the table (walk_cc.cc, walk_prob.cc, walk_cdcl.cc,
// walk_auto.cc).
extern const walk cc_walk;
extern const walk prob_walk;
extern const walk cdcl_walk;
extern const walk auto_walk;
