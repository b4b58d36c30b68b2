// The DIMACS CNF reader: fills the instance store from a file or standard
// input, plain or compressed (source.h), and releases the store's lists at
// the end of a run.
#pragma once

// Reads the instance named by filename ("-" for standard input) into the
// store.  Returns 1 when it is there; 0 when the file cannot be opened.  A
// damaged file, an instance beyond the capacities and memory that runs out
// end the run with their line.
int build_instance(const char* filename);
void free_memory();

// The reader's core: reads the instance from an open descriptor.  Returns 1
// when the instance is in the store; 0 when it is refused, with the line to
// print in read_error_line.  build_instance() prints it and ends the run.
constexpr int READ_ERROR_MAX = 512;
extern char read_error_line[READ_ERROR_MAX];
int parse_instance(int fd, const char* name);
