// The solver's side of the complete engine: starts the program solver-cdcl
// (found beside the solver's own executable), hands it the live formula of
// the store, waits for its answer, stops it, and reads back the answer, the
// model and the engine's figures.  One engine at a time per process.
//
// The order of calls:
//   cdcl_start(seed, share[, turn])  after preprocess(), instead of a try
//   cdcl_poll(ms)                    between looks at the stop signal,
//                                    until it returns an answer (or, in
//                                    turns, CDCL_PAUSED: cdcl_resume()
//                                    with the next turn's limit)
//   cdcl_stop()                      when the run must end without one
//   cdcl_finish()                    always, last: reaps the program and,
//                                    on CDCL_SAT, keeps the model for
//                                    cdcl_model()
#pragma once

struct shared_assignment;

// What the engine exchanges with walks, through shared assignments
// (shared_assignment.h); all null and false for an engine on its own.
struct cdcl_share {
  // Where walks publish their best assignment.  With one, the engine
  // searches in rounds under a doubling conflict limit.
  shared_assignment* best = nullptr;
  // Where the engine publishes its latest assignment after each round.
  shared_assignment* latest = nullptr;
  // Each round's phases from the latest best assignment.
  bool take_phases = false;
};

enum cdcl_result {
  CDCL_PAUSED = -2,   // in turns: the engine's conflicts reached the limit
  CDCL_RUNNING = -1,  // no answer yet
  CDCL_UNKNOWN = 0,   // stopped before an answer
  CDCL_SAT = 10,
  CDCL_UNSAT = 20,
  CDCL_FAILED = 1,  // the program could not start or died: cdcl_error()
};

struct cdcl_figures {
  // At the end, or in turns at the last pause: the search so far.
  long long conflicts;
  long long decisions;
  long long propagations;
  double seconds;  // the engine's search
  int rounds;        // solve calls: 1 without a best assignment to follow
  int phases_taken;  // rounds that began from a newly published best
  int stop_signal;   // SIGINT, SIGTERM or SIGXCPU that stopped the engine
                     // itself (sent to it, or to its process group; by
                     // its default action before the engine's handlers
                     // were in place), or 0
};

// The engine program to start instead of the one beside the executable
// (for tests and tools that are not installed beside it); null resets.
void cdcl_set_program(const char* path);
// The path of the engine program that cdcl_start() would run, or null when
// there is none that this process may execute.
const char* cdcl_program();
// The path that cdcl_program() looked at last, for a line that says it is
// not there.
const char* cdcl_program_path();

// Writes the live formula of the store (live clauses, and every fixed
// variable as a unit clause; the clauses as read instead when propagation
// met units that contradict each other) into a new session and starts the
// program on it.  `seed` sets the engine's seed option; the same formula
// and seed give the same answer and model, as long as the engine takes no
// phases.  Returns 1 when the engine runs; 0 with the
// reason in cdcl_error().  Costs one pass over the live clauses, a fork and
// an exec; the formula takes 4 bytes a literal in shared memory until
// cdcl_finish().  When the run's stop signal (search_stop_signal()) comes
// while the formula is written, no program starts and the engine is one
// that a stop ended before its search (it returns 1, then CDCL_UNKNOWN).
//
// With first_turn > 0 the engine searches in turns: it pauses inside its
// search once it has made first_turn conflicts, and after each
// cdcl_resume(limit) once it has made `limit` in all.  A pause changes
// nothing of the search: the answer and the model are those without turns.
int cdcl_start(int seed, const cdcl_share& share = cdcl_share(), long long first_turn = 0);

// Waits at most timeout_ms (0: only looks) for the answer.  Returns
// CDCL_RUNNING while there is none, also when a signal cut the wait short
// (so the caller sees its stop flag at once), CDCL_PAUSED when the engine
// has paused at its turn's limit (cdcl_last_figures() then holds its
// figures so far), else the engine's result.
int cdcl_poll(int timeout_ms);

// Ends a pause: the engine searches on until its conflicts reach `limit`
// (more than those of the pause), or without a further pause for 0.
void cdcl_resume(long long limit);

// Asks the engine to stop: it ends its search at its next look at the
// flag, well within a millisecond, also from a pause.  Does not wait.
void cdcl_stop();

// Waits for the end of the engine, after stopping it when it has no answer
// yet (and killing it when it has not ended 50 ms later: its figures are
// then the last that it published while it searched), reaps it and releases
// the session.  Returns the result; on CDCL_SAT the model is
// cdcl_model()'s.  After it, cdcl_start() may run again.
int cdcl_finish();

// The engine's model after cdcl_finish() gave CDCL_SAT: the value (0 or 1)
// of every variable 1..num_vars, fixed ones included, at values[v].
const unsigned char* cdcl_model();

// The engine's figures, valid after cdcl_finish() (zero when it failed).
const cdcl_figures* cdcl_last_figures();
// The conflicts of the engine's search as it last published them (every
// 0.1 s of its search), while it runs; 0 when none runs.
long long cdcl_conflicts_now();

// The engine's process while it runs, else -1 (for -v and for tests).
int cdcl_engine_pid();

// Why the engine could not start or failed: one line "c error: ..."
// without a newline.
const char* cdcl_error();
