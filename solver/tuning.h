// The tunables of the walks and the driver: what each one decides, its
// default, and what it was measured to do (bench/README.md has the
// measurements).  None of them changes the course of a run, only how fast
// it goes.  Constants that make the course (the clause weighting's
// threshold and factors, the prob walk's break function) stay beside the
// code that follows them; so does the index bound of unit propagation
// (INDEXED_LENGTH in preprocess.cc).
#pragma once

#include <cstddef>

// When the selection ranks its two stacks by tournament trees instead of
// scanning them.  Tests change these to force either way on any instance.
struct RankingSwitch {
  int min_vars;                        // no rankings below this many variables
  int good_on_above, unsat_on_above;   // switch on when a stack grows above
  int good_off_below, unsat_off_below; // switch off when both fall below
};
struct RankingTuning {
  // -1: rank on instances of at least min_vars variables, and there only
  // while the stacks are large (above the on bounds, until both are below
  // the off bounds); 0: never rank; 1: always rank.
  int mode;
  // A ranked selection still scans a stack of at most this many entries.
  int scan_limit;
  // Bounds raised 2-8 times cost p100k 14-35% of its flip rate; lowered
  // 2 times they gained 1-2%, within the run-to-run spread.
  RankingSwitch bounds;
};
constexpr RankingTuning RANKING_DEFAULTS = {-1, 48, {2048, 192, 1536, 48, 384}};
extern RankingTuning ranking_tuning;

// A ranking's marks are replayed one path each; past this many plus an
// eighth of the stack, a rebuild of the whole tree is cheaper.
constexpr int RANK_REPLAY_MIN = 64;
constexpr int RANK_REPLAY_SHIFT = 3;

// Prefetch distances of the ranked flip, in occurrences of the flipped
// variable: its clauses' records are asked for CLAUSE_AHEAD occurrences
// before the loop reaches them, their literal lists (when reached through
// clause_lit) and, without neighbour lists, their variables' records
// LITERALS_AHEAD occurrences before.  The rebuild of a ranking asks for the
// records of the entries REBUILD_AHEAD positions ahead; init asks for the
// values of the variables INIT_AHEAD literal records ahead.
constexpr int CLAUSE_AHEAD = 8;
constexpr int LITERALS_AHEAD = CLAUSE_AHEAD / 2;
constexpr int REBUILD_AHEAD = 64;
constexpr int INIT_AHEAD = 16;
// Of the guess's occurrence list the flip asks for the first line and the
// one GUESS_OCC_SECOND_LINE records on (12-byte records: the second line),
// of its neighbour list the first and the one GUESS_NEIGHBOR_SECOND_LINE
// ints on; of its clauses the first GUESS_CLAUSES.
constexpr int GUESS_OCC_SECOND_LINE = 5;
constexpr int GUESS_NEIGHBOR_SECOND_LINE = 16;
constexpr int GUESS_CLAUSES = CLAUSE_AHEAD;

// On a large formula of short clauses no neighbour lists are made: the flip
// meets the neighbours by walking the flipped variable's clauses, which it
// has just read, in the very order of a list.  -1: walk when the formula has
// at least neighbor_walk_min literals and no clause longer than
// NEIGHBOR_WALK_LONGEST; 0: never; 1: always.  Read by
// build_neighbor_relation(); tests change both.
constexpr int NEIGHBOR_WALK_LONGEST = 4;
extern int neighbor_walk_mode;
extern size_t neighbor_walk_min;
// Lists beyond WALK_ENTRIES_PER_LITERAL entries per literal of the live
// clauses, and beyond WALK_ENTRIES_FLOOR, are far more than the clauses:
// the build gives them up and the flip walks instead, whatever the mode.
constexpr size_t WALK_ENTRIES_PER_LITERAL = 16;
constexpr size_t WALK_ENTRIES_FLOOR = (size_t)4 << 20;

// The driver's chunks of flips, between two looks at the clock, the stop
// signal and the progress: each is sized from the cost of the last one to
// take about CHUNK_SECONDS, so that a stop takes effect within a few
// milliseconds whatever a flip costs, and the look costs nothing per flip;
// the first chunk of a run is one flip, and a chunk at most doubles the
// last one and holds at most MAX_CHUNK_FLIPS.  Where the chunks end changes
// nothing in the course of the run.
constexpr double CHUNK_SECONDS = 1e-3;
constexpr int MAX_CHUNK_FLIPS = 1 << 16;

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

// --- Tunables that make the course --------------------------------------------
//
// Unlike those above, these decide what a run does, not only how fast: the
// walk --walk=auto chooses, and the prob walk's restarts.  Each was chosen
// by measurement (bench/README.md, "Restarts of the prob walk" and "The
// walk auto chooses").

// --walk=auto takes the prob walk when every live clause has the same
// length k >= 3 and the ratio of clauses to variables lies within these
// factors of random k-SAT's threshold; the prob walk runs without restarts
// on exactly these formulas.
constexpr double AUTO_RATIO_LOW = 0.80;
constexpr double AUTO_RATIO_HIGH = 1.25;

// --walk=auto's turns.  Each member is allowed AUTO_FIRST_TURN_NS of
// estimated time in the first round, AUTO_TURN_GROWTH times that in the
// next, and so on.  Its turns are counts of flips or conflicts, from an
// estimate of what one costs on the formula: a flip of cc or prob a
// constant plus a part per occurrence of a variable (the live literals over
// the free variables); a conflict of the engine a constant plus parts per
// decision and per propagation, at the decisions and propagations per
// conflict of its search so far (before its first pause, a guess); the
// engine's start a constant plus a part per live literal.  Fitted to the
// rates of the bench files (bench/README.md, "The turns of auto").
constexpr double AUTO_FIRST_TURN_NS = 10e6;
constexpr double AUTO_TURN_GROWTH = 2.0;
constexpr double AUTO_CC_FLIP_NS = 150;
constexpr double AUTO_CC_FLIP_NS_PER_OCCURRENCE = 4;
constexpr double AUTO_PROB_FLIP_NS = 40;
constexpr double AUTO_PROB_FLIP_NS_PER_OCCURRENCE = 1.5;
constexpr double AUTO_CONFLICT_NS = 6000;
constexpr double AUTO_DECISION_NS = 1200;
constexpr double AUTO_PROPAGATION_NS = 150;
constexpr double AUTO_GUESS_DECISIONS_PER_CONFLICT = 2;
constexpr double AUTO_GUESS_PROPAGATIONS_PER_CONFLICT = 100;
constexpr double AUTO_ENGINE_START_NS = 1e6;
constexpr double AUTO_ENGINE_START_NS_PER_LITERAL = 100;
// --walk=auto takes the prob walk also when at least AUTO_BINARY_SHARE of
// the live clauses have two literals (graph colouring, quasigroups with
// holes): without restarts when no live clause is longer than
// AUTO_BINARY_NORESTARTS_LONGEST literals (3-colouring), else with them.
constexpr double AUTO_BINARY_SHARE = 0.85;
constexpr int AUTO_BINARY_NORESTARTS_LONGEST = 3;

// The prob walk's restarts, on every formula but those above.  A try runs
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
