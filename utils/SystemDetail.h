#ifndef SYSTEM_DETAIL_H
#define SYSTEM_DETAIL_H

// The readers behind System::memUsed and System::memUsedPeak, taking the
// files and the page size as arguments instead of the calling process's
// /proc entries and getpagesize().  For tests only; programs use System.h.
namespace System {
namespace detail {

// First field of the statm file at `statm` (pages) times `page_size`, in MB.
double memUsedFrom(const char* statm, int page_size);

// VmPeak of the status file at `status` in whole MB, or, when that is 0,
// memUsedFrom(statm, page_size).
double memUsedPeakFrom(const char* status, const char* statm, int page_size);

}  // namespace detail
}  // namespace System

#endif
