// The parallel mode (--jobs): one read, one propagation and one build of
// every listed walk, then worker processes forked from that state, each
// running one seed (with one walk of the list) exactly as a single run
// would, until one of them answers.
#pragma once

struct run_options;
struct walk;

// The walk list of --jobs without --walk, chosen by measurement
// (bench/README.md, "Parallel mode"): the complete engine first, so that
// every run of two workers or more has one, and then one in every eight
// workers; the walks dealt the rest.  A build without the engine leaves it
// out.  One worker runs auto's turns of a walk and the engine.  --walk=cc
// gives 8 seeds of cc alone.
#define DEFAULT_PARALLEL_WALKS \
  "cdcl,cc,prob:restarts,prob:norestarts,cc,prob:restarts,prob:norestarts,prob:norestarts"
#define DEFAULT_ONE_WORKER_WALK "auto"

// The cores this process may use (its CPU affinity), at least one: the
// workers of -j 0.
int usable_cores();

// The first seed the mode runs: FIRST of --seeds, else the seed of the
// command line.
int first_parallel_seed(const run_options& o);

// "c portfolio: seed N", with " walk W" (or " walk W:SETTINGS") for entry
// `entry` of the walk list when the list is not the default walk alone,
// and ", shared" when the seed's course took part in the exchange with the
// complete engine: the line before the lines of the seed that answers.
void say_portfolio_line(const run_options& o, int seed, int entry, bool shared = false);

// Once, after the propagation: every listed walk built, each with the
// settings of its first entry in the list and every other walk at its
// defaults.  A worker whose entry needs another build makes its own.
void build_listed_walks(const run_options& o);

// From here to the fork, the lines of the run (the propagation's warning)
// are held for the workers, each of which prints them only if it answers;
// an error line lets them out at once, followed by the error.
void hold_output_before_workers();

// An answer found before the fork (an empty clause, a refutation by unit
// propagation) is the first seed's: its "c portfolio:" line, then the lines
// held so far.
void say_answer_before_workers(const run_options& o);

// After the build: runs the seeds in workers and ends the run; returns the
// exit status.
int run_parallel(const run_options& o);
