// What the solver and its complete-engine program (solver-cdcl) share: the
// layout of the session, one memfd that the solver fills with the formula
// before it starts the program and that the program answers in.
//
//   solver-cdcl SESSION_FD DONE_FD BEST_FD LATEST_FD GO_FD
//
// SESSION_FD holds a cdcl_session, then the formula as clauses of nonzero
// literals each ended by 0, then one byte per variable for the model.
// DONE_FD is the write end of a pipe: the program writes one byte to it
// once the answer and the figures are in the session, and its end (also by
// death) closes it, so the solver waits with poll() on the read end.
// GO_FD, or -1, is the read end of a pipe for a search in turns: when the
// session gives a turn limit, the engine pauses inside its search as soon
// as its conflicts reach it, with its figures so far in the session, writes
// one byte to DONE_FD and waits for a byte on GO_FD; the solver then either
// sets a new limit or the stop flag before it writes that byte.  A pause
// changes nothing in the search, so the engine's course in turns is its
// course without them.
// BEST_FD is a shared assignment (shared_assignment.h) that walks publish
// their best assignment into, or -1: with one, the engine searches in
// rounds under a doubling conflict limit and, when the session asks for
// phases, takes its phases from the latest best before each.  LATEST_FD,
// or -1, is one that the engine publishes its latest assignment into
// after each round: the values it has fixed, and the latest best for the
// rest.
//
// An engine that runs out of memory exits with CDCL_EXIT_OUT_OF_MEMORY,
// after it wrote the size of the allocation that failed into the session.
#pragma once

#include <stdint.h>

constexpr uint64_t CDCL_SESSION_MAGIC = 0x53455353494f4e34ull;  // "SESSION4"

// Answers, as the engine's solve() gives them.
constexpr int CDCL_ANSWER_UNKNOWN = 0;
constexpr int CDCL_ANSWER_SAT = 10;
constexpr int CDCL_ANSWER_UNSAT = 20;

// The engine's exit status when memory ran out (1 is any other failure).
constexpr int CDCL_EXIT_OUT_OF_MEMORY = 3;

struct cdcl_session {
  // Written by the solver before the start.
  uint64_t magic;
  int32_t vars;
  int32_t seed;             // the engine's seed option, 0..2000000000
  int32_t parent;           // the solver's pid: the engine ends when it goes
  int32_t first_conflicts;  // conflict limit of the first round with BEST_FD
  int32_t take_phases;      // 1: each round's phases from BEST_FD's latest
  int64_t literals;         // entries of the formula, the ending zeros included
  int64_t formula_offset;   // bytes from the start of the session
  int64_t model_offset;
  // Set by the solver while the engine runs: stop as soon as possible.
  int32_t stop;
  // A search in turns (GO_FD given): the conflicts at which the engine
  // pauses next, set by the solver before the start and before each byte
  // that ends a pause; 0 for no pause.
  int64_t turn_conflicts;
  // Written by the engine before each pause's byte, with release order:
  // the pauses so far.  The figures below are those of the pause.
  int32_t pauses;
  // Written by the engine; `finished` is stored last, with release order.
  int32_t answer;  // CDCL_ANSWER_*
  int32_t finished;
  int32_t rounds;         // solve calls made
  int32_t phases_taken;   // rounds that began with a new best assignment
  int32_t stop_signal;    // the ending signal that stopped the engine, or 0
  int64_t conflicts;
  int64_t decisions;
  int64_t propagations;
  double seconds;  // of the engine's search, as its clock counts it
  // Written by an engine that ran out of memory, before its exit: the
  // bytes that it failed to allocate, -1 when that is not known.
  int64_t out_of_memory_bytes;
};
