// The instance store: the formula the search works on.  Filled once by the
// reader, changed once by unit propagation, completed by the neighbour
// builder, and read-only from the first try on.  Its per-variable and
// per-clause arrays, and those of the search state, are sized to the
// instance once its header is read (allocate_arrays); the lists are on the
// heap, each kind in one contiguous block.
#pragma once

#include <cstddef>

constexpr int MAX_VARS = 4000010;
constexpr int MAX_CLAUSES = 20000000;

// One literal of one clause.  Held by value in every list.
struct literal {
  int clause_index;  // clause that holds it; -1 in a sentinel
  int var_index;     // variable 1..num_vars; 0 in a clause-list sentinel
  int polarity;      // 1 positive, 0 negative
};

// Every per-variable and per-clause array of the store is a global array of
// fixed capacity at its place below the program (base/places.h), mapped by
// allocate_arrays() to the entries the instance needs.

extern int num_vars;
extern int num_clauses;
extern double ratio;
// 1 when the copies as read (org_clause_lit) exist, which the reader makes
// exactly when the file has a unit clause; the check then tests them.
extern int simplify;

// Clause lists: the literals of clause i, then a sentinel (var_index 0).
extern literal* clause_lit[MAX_CLAUSES];
extern int clause_lit_count[MAX_CLAUSES];
extern int clause_delete[MAX_CLAUSES];

// Occurrence lists: copies of the clause records of v, then a sentinel
// (clause_index -1).
extern literal* var_lit[MAX_VARS];
extern int var_lit_count[MAX_VARS];

// The clauses as read, kept only when the file has unit clauses.
extern literal* org_clause_lit[MAX_CLAUSES];
extern int org_clause_lit_count[MAX_CLAUSES];

// 1 for a variable that unit propagation fixed, else 0; its value is
// fixed_value[v].  The walks start every try with the fixed values, and the
// complete engine gets them as unit clauses.
extern int fix[MAX_VARS];
extern unsigned char* fixed_value;  // num_vars + 1 entries, made at the first fix
// Fixes v to value (0 or 1).
void fix_value(int v, int value);

// Unit literals waiting for propagation.  Every clause adds at most one entry
// over a run, so one slot per clause can never overflow.
extern literal unitclause_queue[MAX_CLAUSES];
extern int unitclause_queue_beg_pointer;
extern int unitclause_queue_end_pointer;

// Zero-terminated neighbour lists of the non-fixed variables.
extern int* var_neighbor[MAX_VARS];

// Set by build_neighbor_relation() when no neighbour lists are made (every
// var_neighbor entry stays null): the flip then meets the neighbours by
// walking the flipped variable's clauses.  When it walks: tuning.h.
extern bool neighbor_walk;

// The first clause of the file without literals, or -1.
extern int first_empty_clause;

// When every clause of the file has the same length k, the list of clause
// c starts at clause_block + c * (k + 1) and this is k + 1; otherwise 0.
// It lets the flip find a clause's literals without reading clause_lit[c].
extern int clause_stride;

// The heap blocks behind the lists.  clause_lit[i], var_lit[v],
// org_clause_lit[i] and var_neighbor[v] point into them.
extern literal* clause_block;
extern literal* var_lit_block;
extern literal* org_clause_block;
extern int* neighbor_block;
extern size_t clause_block_records;   // records, sentinels included
extern size_t var_lit_block_records;
extern size_t neighbor_block_entries;

// Maps at their places, all zero, num_vars + 1 entries of every
// per-variable array of the store and num_clauses entries (at least one) of
// every per-clause array, each followed by a zero page, and advises huge
// pages for those that the search reads at random places.  The reader calls
// it once the header has given the sizes, before any array is touched.
// When the memory is not there the run ends with the out-of-memory line and
// status 255.
void allocate_arrays();

// Releases every list, the copies as read included, and unmaps the arrays,
// so that another instance can be read into the same process.  For tests
// and tools (reset_solver(), run/reset.h); the solver itself never needs it.
void release_store();
