// The fixed places of the per-variable and per-clause arrays: the program's
// link puts every such array of the store and of the default walk in the
// address range just below the program itself, one below the other, each
// with room for its full capacity (CMakeLists.txt), and nothing is mapped
// there until the owner of an array maps the entries an instance needs.
// The address space a run takes follows the instance, and the code reaches
// every array as the static array it is, at a fixed offset from the code.
// A build without that link (SOLVER_ARRAYS_MAPPED undefined) keeps the
// arrays as zeroed static storage of full capacity.
#pragma once

#include <cstddef>

// One array at its place: one entry per variable (0 to the variables) or
// per clause, and `extra` more (an array of offsets has one beyond the last).
struct array_place {
  void* start;
  size_t entry_bytes;
  size_t capacity;    // entries the link made room for
  bool per_variable;  // else per clause
  int extra;
  bool huge;          // read at random places by the search: advised huge pages
  size_t used;        // bytes mapped from the page it begins in, 0 for none
};

// The address of an array as the code computes it, for an array_place: the
// link gives the places as absolute symbols, which only code addresses
// relative to itself (and so wherever the program was loaded); a static
// table of them would need a relocation that the link does not make.
inline void* code_address(void* p) {
  asm volatile("" : "+r"(p));
  return p;
}

// Maps the entries an instance needs of each of the arrays at its place
// (vars + extra of an array of the variables, clauses + extra of one of the
// clauses), all zero and each followed by a zero page, after releasing what
// they held, and advises the whole huge pages inside those of the arrays
// that ask for them.  Every array mapped so far is first checked against
// the program's places: a place that the link got wrong would hand one
// array's entries to another.  When the memory is not there the run ends
// with the line "c out of memory: N bytes for WHAT" and status 255.
void map_places(array_place* arrays, int count, size_t vars, size_t clauses, const char* what);

// Releases the arrays' entries (unmaps them; zeroes them without the link).
void release_places(array_place* arrays, int count);
