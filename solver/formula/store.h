// The instance store: the formula the search works on.  Filled once by the
// reader, changed once by unit propagation, and read-only from the first
// try on.  A literal is a 4-byte code, the clauses one block of codes with
// 32-bit offsets, the occurrence lists one block of 4-byte entries: the
// layout the flip reads.  Its per-variable and per-clause arrays are sized
// to the instance once its header is read (allocate_arrays); the blocks
// are on the heap.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MAX_VARS = 4000010;
constexpr int MAX_CLAUSES = 20000000;
// The literals of all clauses together: the offsets into the clause block
// are 32 bits wide.
constexpr size_t MAX_LITERALS = 0xffffffffu;

// A literal as one number: 2 * variable + sign, where the sign is 1 for a
// positive literal and 0 for a negative one.  The literal is true when its
// variable's value equals its sign.  Variable 0 is none, so 0 and 1 are no
// literal.
using lit_code = uint32_t;
constexpr lit_code make_lit(int var, int sign) { return 2u * (uint32_t)var + (uint32_t)sign; }
constexpr int lit_var(lit_code l) { return (int)(l >> 1); }
constexpr int lit_sign(lit_code l) { return (int)(l & 1); }

// An occurrence of a variable: 4 * clause + 2 * repeats + the sign of its
// literal there, where repeats is 1 when the clause holds some variable
// more than once (a repeated literal, or both of its literals).
using occ_code = uint32_t;
constexpr occ_code make_occ(int clause, int sign, int repeats = 0) {
  return 4u * (uint32_t)clause + 2u * (uint32_t)repeats + (uint32_t)sign;
}
constexpr int occ_clause(occ_code o) { return (int)(o >> 2); }
constexpr int occ_sign(occ_code o) { return (int)(o & 1); }
constexpr int occ_repeats(occ_code o) { return (int)((o >> 1) & 1); }

// Every per-variable and per-clause array of the store is a global array of
// fixed capacity at its place below the program (base/places.h), mapped by
// allocate_arrays() to the entries the instance needs.

extern int num_vars;
extern int num_clauses;
extern double ratio;
// 1 when the copies as read (org_*) exist, which the reader makes exactly
// when the file has a unit clause; the check then tests them.
extern int simplify;

// The clauses.  Clause c's literals are the clause_length(c) codes from
// clause_lits(c), in the order the search reads them.  When every clause
// has the same length, clause_stride is that length and clause c starts at
// c * clause_stride (clause_offset is then not kept); otherwise it starts
// at clause_offset[c], and clause_offset[num_clauses] is the end of the
// block.  After propagation a deleted clause has no literals.
extern lit_code* clause_codes;
extern size_t clause_codes_used;
extern uint32_t clause_offset[MAX_CLAUSES + 1];
extern int clause_stride;
extern unsigned char clause_delete[MAX_CLAUSES];

inline size_t clause_begin(int c) {
  return clause_stride ? (size_t)c * (size_t)clause_stride : clause_offset[c];
}
inline const lit_code* clause_lits(int c) { return clause_codes + clause_begin(c); }
inline int clause_length(int c) {
  return clause_stride ? clause_stride : (int)(clause_offset[c + 1] - clause_offset[c]);
}

// The clauses as read, kept only when the file has unit clauses, in the
// same form: org_codes with org_offset, or org_stride.
extern lit_code* org_codes;
extern uint32_t org_offset[MAX_CLAUSES + 1];
extern int org_stride;

inline const lit_code* org_clause_lits(int c) {
  return org_codes + (org_stride ? (size_t)c * (size_t)org_stride : org_offset[c]);
}
inline int org_clause_length(int c) {
  return org_stride ? org_stride : (int)(org_offset[c + 1] - org_offset[c]);
}

// The clauses the check tests: as read.
inline const lit_code* read_clause_lits(int c) {
  return simplify == 1 ? org_clause_lits(c) : clause_lits(c);
}
inline int read_clause_length(int c) {
  return simplify == 1 ? org_clause_length(c) : clause_length(c);
}

// The occurrence lists, made by build_occurrences() for those that walk
// them: variable v's occurrences are occ_codes[occ_offset[v]] up to
// occ_offset[v + 1], in clause order and, within a clause, in the order of
// its literals; after propagation only the live clauses'.
extern occ_code* occ_codes;
extern uint32_t occ_offset[MAX_VARS + 1];
extern bool occurrences_built;

inline const occ_code* occurrences(int v) { return occ_codes + occ_offset[v]; }
inline int occurrence_count(int v) { return (int)(occ_offset[v + 1] - occ_offset[v]); }

// Makes the occurrence lists of the clauses as they stand, unless they are
// made already.
void build_occurrences();
void release_occurrences();

// 1 for a variable that unit propagation fixed, else 0; its value is
// fixed_value[v].  The walks start every try with the fixed values, and the
// complete engine gets them as unit clauses.
extern unsigned char fix[MAX_VARS];
extern unsigned char* fixed_value;  // num_vars + 1 entries, made at the first fix
// Fixes v to value (0 or 1).
void fix_value(int v, int value);

// Unit literals waiting for propagation.  Every clause adds at most one entry
// over a run, so one slot per clause can never overflow.
extern lit_code unitclause_queue[MAX_CLAUSES];
extern int unitclause_queue_beg_pointer;
extern int unitclause_queue_end_pointer;

// The first clause of the file without literals, or -1.
extern int first_empty_clause;

// Changes whenever the formula does (a new instance, propagation, a
// release), so that what a walk derived from it can be known to be current.
extern unsigned store_generation;

// Maps at their places, all zero, the entries of every per-variable and
// per-clause array of the store, each followed by a zero page, and advises
// huge pages for those that the search reads at random places.  The
// reader calls it once the header has given the sizes, before any array
// is touched.  When the memory is not there the run ends with the
// out-of-memory line and status 255.
void allocate_arrays();

// Releases every block, the copies as read included, and unmaps the arrays,
// so that another instance can be read into the same process.  For tests
// and tools (reset_solver(), run/reset.h); the solver itself never needs it.
void release_store();
