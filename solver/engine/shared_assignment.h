// An assignment shared between processes: one writer at a time publishes a
// whole assignment with the count of clauses it leaves unsatisfied, and any
// number of readers take complete copies of it.  The walks publish their
// best assignment here for the complete engine to take its phases from, and
// the engine publishes its latest one for the walks to start from.
//
// The area is a memfd, so that it survives the fork of a worker and the
// exec of the engine program; each process maps it by its descriptor.  The
// values are bits in 64-bit words behind a sequence counter (a seqlock):
// the counter is odd while a writer copies, and a reader keeps a copy only
// when the counter was even and the same before and after it read the
// words, so it never keeps a half-written assignment.  A writer never waits:
// when another one is copying, or when its count is no new minimum, it
// leaves the area as it is.  Nothing here allocates after the area is made.
#pragma once

#include <stdint.h>

struct shared_assignment;

// A new area for variables 1..vars, empty (no assignment yet), with its
// memfd open.  Returns null when the memory or the descriptor is not there.
shared_assignment* shared_assignment_create(int vars);
// Maps the area behind a descriptor that shared_assignment_fd() gave, in
// this or another process.  Returns null when fd holds no such area.
shared_assignment* shared_assignment_map(int fd);
// Unmaps the area and closes this process's descriptor of it.
void shared_assignment_close(shared_assignment* area);

int shared_assignment_fd(const shared_assignment* area);
int shared_assignment_vars(const shared_assignment* area);
// The count of the assignment published last (INT_MAX while there is
// none), as a writer compares against it: a look without the copy.
int shared_assignment_unsat(const shared_assignment* area);

// Publishes the assignment of variables 1..vars, where values[v * stride]
// is variable v's value (0 or 1; entry 0 is not read), together with the
// number of clauses it leaves unsatisfied.  With only_if_fewer, the area
// takes it only when `unsat` is below the count it holds, so that it keeps
// the best one published so far; without, it takes it always (the latest).
// Returns 1 when the area took it, 0 when it kept what it had.
int shared_assignment_publish(shared_assignment* area, const unsigned char* values,
                              long stride, int unsat, int only_if_fewer);

// Copies the latest assignment into values[1..vars] (bytes of 0 or 1) when
// one was published after the generation *seen, and sets *seen to its
// generation and *unsat to its count.  Returns 1 with a complete copy of one
// published assignment, 0 when there is nothing newer or no consistent copy
// could be taken while writers kept copying (the caller tries again later).
int shared_assignment_read(shared_assignment* area, unsigned char* values,
                           uint64_t* seen, int* unsat);
