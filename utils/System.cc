#include "System.h"
#include "SystemDetail.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Nothing here keeps state between calls: every call formats its own path,
// opens the file, reads what it needs and closes it again.

// Returns field number `field` (counted from 0) of the statm file at `path`,
// or 0 when the file cannot be opened.  A statm file that opens but does not
// hold that many integers means /proc is not what we expect: report it and
// end the process.
static inline int memReadStat(int field, const char* path)
{
    FILE* in = fopen(path, "rb");
    if (in == NULL) return 0;

    int value = 0;
    for (; field >= 0; field--) {
        if (fscanf(in, "%d", &value) != 1) {
            puts("ERROR! Failed to parse memory statistics from \"/proc\".");
            exit(1);
        }
    }
    fclose(in);
    return value;
}

// Returns the VmPeak value in kB of the status file at `path`, or 0 when the
// file cannot be opened or has no such line.  Each attempt starts at the
// beginning of a line, so only a line that begins with "VmPeak:" matches; a
// line that does not match is skipped up to and including its newline.
static inline int memReadPeak(const char* path)
{
    FILE* in = fopen(path, "rb");
    if (in == NULL) return 0;

    int peak_kb = 0;
    while (!feof(in)) {
        if (fscanf(in, "VmPeak: %d kB", &peak_kb) == 1) break;
        int c;
        do {
            c = fgetc(in);
        } while (c != EOF && c != '\n');
    }
    fclose(in);
    return peak_kb;
}

double System::detail::memUsedFrom(const char* statm, int page_size)
{
    return (double)memReadStat(0, statm) * (double)page_size / 1048576;
}

double System::detail::memUsedPeakFrom(const char* status, const char* statm, int page_size)
{
    // Whole megabytes: the kB figure is truncated by integer division.
    double peak = memReadPeak(status) / 1024;
    if (peak != 0) return peak;
    return memUsedFrom(statm, page_size);
}

double System::memUsed()
{
    char name[256];
    snprintf(name, sizeof(name), "/proc/%d/statm", (int)getpid());
    return detail::memUsedFrom(name, getpagesize());
}

double System::memUsedPeak()
{
    char name[256];
    snprintf(name, sizeof(name), "/proc/%d/status", (int)getpid());
    char statm[256];
    snprintf(statm, sizeof(statm), "/proc/%d/statm", (int)getpid());
    return detail::memUsedPeakFrom(name, statm, getpagesize());
}
