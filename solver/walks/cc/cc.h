// The default walk's operations over its search state (state.h) and the
// store, in the order of a try: the weighting of the try, init, and the
// flip loop of pick_var() and flip(); and the neighbour lists it builds
// once.  Only the default walk's files and its tests see them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formula/store.h"

void init();
// init() with the values of the non-fixed variables taken from values[v]
// (0 or 1) instead of drawn.
void init_from(const unsigned char* values);
// Flips v; returns the occurrences of v it walked, the measure of its cost.
int flip(int v);
void set_clause_weighting();
void update_clause_weights();
void smooth_clause_weights();
int pick_var();
// The default walk's flip loop (walk_cc.cc): a try of at most max_flips
// flips from step 0.  step counts the flips of the try, and the flip made
// at step s records the time stamp s.
void local_search(int max_flips);
extern int step;

// The fewest unsatisfied clauses seen in the current try of the default
// walk, kept only while its search is asked to track them (the verbose
// progress lines).
extern int fewest_unsat;

// The neighbour lists (neighbors.cc): variable v's neighbours are
// neighbor_block[neighbor_offset[v]] up to neighbor_offset[v + 1].  When
// neighbor_walk is set there are none (the flip then meets the neighbours
// by walking the flipped variable's clauses; when: tuning.h).  The build
// needs the occurrence lists.
extern int* neighbor_block;
extern size_t neighbor_block_entries;
extern uint32_t neighbor_offset[MAX_VARS + 1];
extern bool neighbor_walk;
void build_neighbor_relation();
void release_neighbors();

// The search state's arrays mapped at their places for the instance in the
// store (state.cc), all zero; the walk's build makes them.  Released, with
// the rankings and the flip's lists, for another instance (tests, tools).
void allocate_search_state();
void release_search_state();

// The search state as init() leaves it, recounted, for the asserts.
bool search_state_sound();
