// The tunables of the prob walk: the width of its clause words and when
// its flip asks for them ahead (which change only how fast it goes), and
// its restarts and clause weights by length (which make its course; chosen
// by measurement, bench/README.md, "Restarts of the prob walk").
#pragma once

#include <cstddef>

// The prob walk's clause words: with clauses of at most NARROW_LONGEST
// literals a word is 32 bits with the count of true literals in the low 4
// (so at most 15), otherwise 64 bits with the count in the low 32.  The
// narrow words halve what a flip reads: on uniform 7-SAT at the threshold
// they fit a core's first-level cache where the wide ones do not (15% more
// flips per second measured).
constexpr int NARROW_LONGEST = 15;
// Above this many bytes of clause words the prob walk's flip asks for them
// ahead.
constexpr size_t LARGE_BYTES = 1u << 20;
// What the driver's chunks count of a step (walk.h, search_work): on a
// formula where a step reads at most LIGHT_STEP literals of its clause and
// occurrences of its variable together, one unit a step, since the costs
// of two steps then differ by a bounded factor, which the chunks' sizing
// by time takes up; on another, a unit more for each literal and
// occurrence.  Counted on every formula, the restarting loop took some 20
// instructions more a step on flat200-5 (of about 370); counting the steps
// alone costs nothing.
constexpr size_t LIGHT_STEP = 256;

// The prob walk's restarts, on every formula but the uniform random ones
// near the threshold (formula/shape.h).  A try runs
// in segments: the first of base_flips flips with the walk's own settings,
// the i-th of base_flips times the i-th term of the Luby sequence (1, 1, 2,
// 1, 1, 2, 4, 1, ...).  Each segment's best assignment (its fewest
// unsatisfied clauses) is offered to a cache of the cache_size best, which
// takes it when there is room or when it is better than the cache's worst,
// never otherwise.  A new segment starts, out of 100 draws, start_best
// times from the cache's best, start_cache times from an entry drawn from
// the cache, and otherwise from a fresh random assignment; and it draws its
// settings: the break function's constant cb times a factor from
// cb_low..cb_high, the oldest unsatisfied clause instead of one drawn
// uniformly oldest_percent times of 100, and, on formulas of mixed clause
// lengths, clause weights by length weighted_percent times of 100.
struct ProbRestartTuning {
  int base_flips;
  int cache_size;                  // 1..PROB_CACHE_MAX
  int start_best, start_cache;     // out of 100
  double cb_low, cb_high;          // factors of the walk's cb
  int oldest_percent;
  int weighted_percent;
};
constexpr int PROB_CACHE_MAX = 16;
constexpr ProbRestartTuning PROB_RESTART_DEFAULTS = {10000, 4, 40, 30, 1.25, 3.25, 50, 25};
extern ProbRestartTuning prob_restart_tuning;

// Clause weights by length: a clause of L literals counts
// LENGTH_WEIGHT_UNIT * L / 3 (rounded, 1 to 255) in the break values, and
// the break function reads them in units of LENGTH_WEIGHT_UNIT: a clause
// of 3 literals counts one as without weights, a binary clause 0.75 and a
// clause of 6 literals 2.  Breaking a long clause (in the structured
// encodings, mostly "at least one of these" constraints) weighs more than
// breaking a binary one (mostly "not both").
constexpr int LENGTH_WEIGHT_UNIT = 4;
