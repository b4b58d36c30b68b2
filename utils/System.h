#ifndef SYSTEM_H
#define SYSTEM_H

// Memory use of the calling process, read from its entries under /proc.
// Both sizes are in megabytes (1 MB = 1048576 bytes).
namespace System {

// Current total program size, with a fractional part; 0 when the
// process's statm entry cannot be opened.
double memUsed();

// Peak total program size in whole megabytes; when no nonzero peak can be
// read from the process's status entry, the result of memUsed() instead.
double memUsedPeak();

}  // namespace System

#endif
