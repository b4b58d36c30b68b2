// The tunables of the default walk: when the selection ranks its stacks,
// the prefetch distances of the ranked flip, and when the flip meets the
// neighbours by walking the clauses instead of reading lists.  What each
// decides, its default, and what it was measured to do (bench/README.md
// has the measurements).  None of them changes the course of a run, only
// how fast it goes.  Constants that make the course (the clause
// weighting's threshold and factors) stay beside the code that follows
// them.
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
// before the loop reaches them, their literals (when reached through
// clause_offset) and, without neighbour lists, their variables' records
// LITERALS_AHEAD occurrences before.  The rebuild of a ranking asks for the
// records of the entries REBUILD_AHEAD positions ahead; init asks for the
// values of the variables INIT_AHEAD literals ahead.
constexpr int CLAUSE_AHEAD = 12;
constexpr int LITERALS_AHEAD = CLAUSE_AHEAD / 2;
constexpr int REBUILD_AHEAD = 64;
constexpr int INIT_AHEAD = 16;
// Of the guess's occurrence list the flip asks for the first line and the
// one GUESS_OCC_SECOND_LINE entries on (4-byte entries: the second line),
// of its neighbour list the first and the one GUESS_NEIGHBOR_SECOND_LINE
// ints on; of its clauses the first GUESS_CLAUSES.
constexpr int GUESS_OCC_SECOND_LINE = 16;
constexpr int GUESS_NEIGHBOR_SECOND_LINE = 16;
constexpr int GUESS_CLAUSES = CLAUSE_AHEAD;

// On a large formula of short clauses no neighbour lists are made: the flip
// meets the neighbours by walking the flipped variable's clauses, which it
// has just read, in the very order of a list.  There the lists gain little
// (planted 3-SAT of 1M variables 7%, 2M and 4M none, 3-colouring of 1M
// vertices none) for 40% more memory, where with clauses of 4 and more
// literals they gain 15 to 50% at any size.  -1: walk when the formula has
// at least neighbor_walk_min literals and no clause longer than
// NEIGHBOR_WALK_LONGEST; 0: never; 1: always.  Read by
// build_neighbor_relation(); tests change both.
constexpr int NEIGHBOR_WALK_LONGEST = 3;
extern int neighbor_walk_mode;
extern size_t neighbor_walk_min;
// Lists beyond WALK_ENTRIES_PER_LITERAL entries per literal of the live
// clauses, and beyond WALK_ENTRIES_FLOOR, are far more than the clauses:
// the build gives them up and the flip walks instead, whatever the mode.
constexpr size_t WALK_ENTRIES_PER_LITERAL = 16;
constexpr size_t WALK_ENTRIES_FLOOR = (size_t)4 << 20;
