// One run of the complete engine as a walk drives it (the walk cdcl, and
// auto's turns): started when its first try or turn begins, looked at
// between chunks of the driver, stopped and reaped at the end, and its
// answer, model, failure and figures taken.  One engine per process, as
// the client (cdcl_client.h) has it.
#pragma once

#include "engine/cdcl_client.h"
#include "formula/assignment.h"

// Where the run stands: CDCL_RUNNING while the engine searches, CDCL_PAUSED
// at the end of a turn, else the result of its last end (CDCL_UNKNOWN
// before the first start).
int engine_state();

// A new run for the seed: no engine yet, no answer, no failure.
void engine_begin(int seed);

// Starts the engine on the live formula (in turns of conflicts from
// first_turn on, or without turns for 0).  False when it cannot start, or
// when an earlier start of the run gave a model (which failed the check,
// and which the engine would give again): engine_failure() then says why.
bool engine_start(const cdcl_share& share, long long first_turn = 0);

// Waits up to ms for the engine: returns engine_state() afterwards.  An
// answer is taken at once and the engine reaped.
int engine_wait(int ms);

// Ends a pause: the next turn goes on to `limit` conflicts in all.
void engine_resume(long long limit);

// Stops and reaps an engine that still runs (paused or not).
void engine_end();

bool engine_found_model();  // its model passed to engine_model()
bool engine_refuted();      // it showed that there is no model
assignment engine_model();

// The error line that ends the run (the engine could not start, died, or
// stopped without an answer), or nullptr.
const char* engine_failure();

// Why there is no engine program beside the solver, or nullptr.
const char* engine_unavailable();

// "cdcl engine: PATH" for -v.
const char* engine_verbose_line();
// The conflicts of the engine's search so far, for the progress of -v.
long long engine_conflicts();
// The engine's figures for the summary of -v.
const char* engine_summary_line();
