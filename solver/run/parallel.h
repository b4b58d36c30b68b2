// The parallel mode (--jobs): one read, one propagation and one build of
// every listed walk, then worker processes forked from that state, each
// running one seed (with one entry of the walk list) exactly as a single
// run would, until one of them answers.
#pragma once

struct run_options;

// The first seed the mode runs: FIRST of --seeds, else the seed of the
// command line.
int first_parallel_seed(const run_options& o);

// "c portfolio: seed N", with " walk W" (or " walk W:SETTINGS") for entry
// `entry` of the walk list when the list is not the default walk alone,
// and ", shared" when the seed's course took part in the exchange with the
// complete engine: the line before the lines of the seed that answers.
void say_portfolio_line(const run_options& o, int seed, int entry, bool shared = false);

// The whole run of the mode: reads, propagates and builds, then runs the
// seeds in workers and ends the run; returns the exit status.
int run_parallel(const run_options& o);
