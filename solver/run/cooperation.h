// The exchange between the complete engine and the walks in the parallel
// mode, when the walk list holds cdcl beside a walk that flips and --share
// asks for it.  Two directions, each on its own:
//
//   phases  the walks publish their best assignment (the fewest unsatisfied
//           clauses of any walk so far, looked at between chunks of flips),
//           and the engine searches in rounds under a doubling conflict
//           limit, each round with its phases from the latest best;
//   starts  the engine, searching in rounds, publishes its latest view (the
//           values it has fixed, the latest best for the rest) after each
//           round, and a walk that starts a new try starts from a view it
//           has not started from yet instead of its random draw.
//
// Either changes the course of a worker that takes part (the engine's
// rounds, a walk's start), so the answer of such a worker is no longer its
// single run's: the portfolio line says so with ", shared".  Outside such a
// run nothing of this exists, and every worker runs its single run.  What
// --share takes, and its default, is the options' (run/options.h).
#pragma once

struct run_options;
struct shared_assignment;
struct walk;
struct walk_state;

// In the parent after the build, before the first fork: the shared areas
// of the directions.  False after the error line when there is no memory.
bool prepare_sharing(const run_options& o);

// In a worker before its tries, for its walk and instance: an engine joins
// the exchange, and a walk that takes shared starts starts its tries from
// the engine's view.  True when the walk publishes its best assignment,
// through share_after_chunk().
bool join_sharing(const walk& w, walk_state* s);

// Between chunks of flips: the walk's assignment goes out when it leaves
// fewer clauses unsatisfied than the best published so far.
void share_after_chunk(const walk& w, walk_state* s);

// After the tries: whether the worker's course took part in the exchange
// (a walk that started a try from the engine's view, an engine that
// searched in rounds), so that its single run would not repeat it.
bool course_was_shared(const walk& w);

// The area of the walks' best assignment, once prepare_sharing() made it,
// else nullptr (for the tests).
shared_assignment* sharing_best_area();

// For the summary of -v: what the worker exchanged, or nullptr outside.
const char* sharing_summary(const walk& w);
