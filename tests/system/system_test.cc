#include "System.h"
#include "SystemDetail.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// Helpers

// Reads a small /proc file with plain read(2) into `buf`, so that reading it
// does not allocate and thereby change the very sizes being compared.
bool readRaw(const char* path, char* buf, size_t size)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    size_t len = 0;
    ssize_t n;
    while (len + 1 < size && (n = read(fd, buf + len, size - 1 - len)) > 0)
        len += (size_t)n;
    close(fd);
    buf[len] = '\0';
    return len > 0;
}

// First field of /proc/self/statm, in pages; -1 when unreadable.
long long rawStatmPages()
{
    char buf[512];
    if (!readRaw("/proc/self/statm", buf, sizeof(buf))) return -1;
    return strtoll(buf, nullptr, 10);
}

// VmPeak of /proc/self/status, in kB; -1 when absent.
long long rawVmPeakKb()
{
    char buf[8192];
    if (!readRaw("/proc/self/status", buf, sizeof(buf))) return -1;
    const char* p = strstr(buf, "\nVmPeak:");
    if (p == nullptr) return -1;
    return strtoll(p + strlen("\nVmPeak:"), nullptr, 10);
}

// The readers hold the sizes in 32-bit integers.  Under AddressSanitizer the
// process reserves terabytes of shadow address space, far beyond that range,
// so the live figures are meaningless there.
bool liveSizesFitInt()
{
    return rawStatmPages() <= INT_MAX && rawVmPeakKb() <= INT_MAX;
}

// Creates files with given contents in a fresh temporary directory.
class TempFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = ::testing::TempDir() + "system_test_XXXXXX";
        ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        for (const std::string& f : files_) unlink(f.c_str());
        rmdir(dir_.c_str());
    }
    std::string write(const std::string& name, const std::string& contents)
    {
        std::string path = dir_ + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr) << path;
        if (f != nullptr) {
            fwrite(contents.data(), 1, contents.size(), f);
            fclose(f);
        }
        files_.push_back(path);
        return path;
    }
    // A path in the directory that does not exist.
    std::string missing() const { return dir_ + "/missing"; }

private:
    std::string dir_;
    std::vector<std::string> files_;
};

// ---------------------------------------------------------------------------
// The live process

TEST(SystemLive, MemUsedIsFirstStatmFieldInMegabytes)
{
    if (!liveSizesFitInt()) GTEST_SKIP() << "process sizes exceed 32 bits (sanitizer build)";
    const double page = getpagesize();
    System::memUsed();  // let the C library set up its file buffers once

    // The size may move between two reads; compare on a read that the
    // independent figures before and after agree on.
    for (int attempt = 0; attempt < 10; attempt++) {
        long long before = rawStatmPages();
        double used = System::memUsed();
        long long after = rawStatmPages();
        if (before != after) continue;
        EXPECT_EQ(used, (double)before * page / 1048576);
        EXPECT_GT(used, 0.0);
        return;
    }
    FAIL() << "process size never held still between two reads";
}

TEST(SystemLive, PeakRisesWithTouchedAllocationAndStays)
{
    if (!liveSizesFitInt()) GTEST_SKIP() << "process sizes exceed 32 bits (sanitizer build)";
    const size_t block = 300u * 1048576u;

    double usedBefore = System::memUsed();
    char* volatile p = static_cast<char*>(malloc(block));
    ASSERT_NE(p, nullptr);
    memset(p, 1, block);
    for (size_t i = 0; i < block; i += 4096) p[i] = (char)i;

    double usedDuring = System::memUsed();
    double peakDuring = System::memUsedPeak();
    EXPECT_GE(usedDuring - usedBefore, 299.0);
    EXPECT_GE(peakDuring, std::floor(usedDuring));
    EXPECT_EQ(peakDuring, std::floor(peakDuring)) << "peak is in whole MB";
    free(p);

    // The peak remembers the block after it is gone, and is the VmPeak line
    // truncated to whole megabytes.
    double peakAfter = System::memUsedPeak();
    EXPECT_GE(peakAfter, std::floor(usedDuring));
    EXPECT_EQ(peakAfter, (double)(rawVmPeakKb() / 1024));
}

// ---------------------------------------------------------------------------
// Fixture files: current size

struct StatmCase {
    const char* statm;
    int pageSize;
    double expected;
};

class SystemStatm : public TempFiles {};

TEST_F(SystemStatm, FirstFieldTimesPageSizeInMegabytes)
{
    const StatmCase cases[] = {
        {"25600 1200 800 5 0 3000 0\n", 4096, 100.0},
        {"1000 433 404 5 0 123 0\n", 4096, 3.90625},
        {"1000 433 404 5 0 123 0\n", 65536, 62.5},
        {"  7\n", 4096, 7.0 * 4096 / 1048576},  // leading blanks are skipped
        {"0 0 0 0 0 0 0\n", 4096, 0.0},
    };
    int n = 0;
    for (const StatmCase& c : cases) {
        std::string path = write("statm" + std::to_string(n++), c.statm);
        EXPECT_EQ(System::detail::memUsedFrom(path.c_str(), c.pageSize), c.expected)
            << "statm \"" << c.statm << "\", page size " << c.pageSize;
    }
}

TEST_F(SystemStatm, MissingFileGivesZero)
{
    EXPECT_EQ(System::detail::memUsedFrom(missing().c_str(), 4096), 0.0);
}

// A statm that opens but does not start with an integer ends the process
// with status 1 and one line on standard output.  The child points its
// standard output at standard error so that the death test sees the line.
TEST_F(SystemStatm, UnparsableFileExitsWithErrorLine)
{
    const char* bad[] = {"abc 1 2\n", "", "\n", "-x 5\n"};
    int n = 0;
    for (const char* contents : bad) {
        std::string path = write("bad" + std::to_string(n++), contents);
        EXPECT_EXIT(
            {
                fflush(stdout);
                dup2(STDERR_FILENO, STDOUT_FILENO);
                System::detail::memUsedFrom(path.c_str(), 4096);
            },
            ::testing::ExitedWithCode(1),
            "^ERROR! Failed to parse memory statistics from \"/proc\"\\.\n$")
            << "statm \"" << contents << "\"";
    }
}

// ---------------------------------------------------------------------------
// Fixture files: peak size

// Lines of a real status file up to VmPeak, with the tab and padding the
// kernel uses.
const char kStatusHead[] =
    "Name:\tprog\n"
    "Umask:\t0022\n"
    "State:\tR (running)\n"
    "Tgid:\t4242\n"
    "Ngid:\t0\n"
    "Pid:\t4242\n"
    "PPid:\t1\n"
    "TracerPid:\t0\n"
    "Uid:\t1000\t1000\t1000\t1000\n"
    "Gid:\t1000\t1000\t1000\t1000\n"
    "FDSize:\t64\n"
    "Groups:\t\n"
    "\n"
    "NStgid:\t4242\n"
    "NSpid:\t4242\n";

const char kStatusTail[] =
    "VmSize:\t    9000 kB\n"
    "VmLck:\t       0 kB\n"
    "VmHWM:\t    1200 kB\n"
    "VmRSS:\t    1200 kB\n"
    "Threads:\t1\n";

std::string statusWithPeak(const char* peakLine)
{
    return std::string(kStatusHead) + peakLine + kStatusTail;
}

struct PeakCase {
    const char* what;
    std::string status;
    double expected;  // with the statm fixture "1000 ..." and 4096-byte pages
};

class SystemPeak : public TempFiles {};

TEST_F(SystemPeak, VmPeakInWholeMegabytesOrCurrentSize)
{
    const double current = 3.90625;  // 1000 pages of 4096 bytes
    const PeakCase cases[] = {
        {"below 1 MB falls back", statusWithPeak("VmPeak:\t    1023 kB\n"), current},
        {"truncated to whole MB", statusWithPeak("VmPeak:\t    2047 kB\n"), 1.0},
        {"exactly 1 MB", statusWithPeak("VmPeak:\t    1024 kB\n"), 1.0},
        {"1 GB", statusWithPeak("VmPeak:\t 1048576 kB\n"), 1024.0},
        {"first line", "VmPeak:\t5120 kB\nVmSize:\t1 kB\n", 5.0},
        {"last line without newline", std::string(kStatusHead) + "VmPeak:\t6144 kB", 6.0},
        {"no unit after the number", std::string(kStatusHead) + "VmPeak: 7168\n", 7.0},
        {"no VmPeak line", std::string(kStatusHead) + kStatusTail, current},
        {"VmSize before VmPeak is not taken",
         std::string(kStatusHead) + kStatusTail + "VmPeak:\t3072 kB\n", 3.0},
        {"VmPeak not at line start", std::string(kStatusHead) + "XVmPeak:\t4096 kB\n", current},
        {"VmPeak without a number", std::string(kStatusHead) + "VmPeak:\tkB\n" + kStatusTail,
         current},
        {"empty file", "", current},
    };
    std::string statm = write("statm", "1000 433 404 5 0 123 0\n");
    int n = 0;
    for (const PeakCase& c : cases) {
        std::string status = write("status" + std::to_string(n++), c.status);
        EXPECT_EQ(System::detail::memUsedPeakFrom(status.c_str(), statm.c_str(), 4096), c.expected)
            << c.what;
    }
}

TEST_F(SystemPeak, MissingFilesFallBackToCurrentSizeOrZero)
{
    std::string statm = write("statm", "25600 1200 800 5 0 3000 0\n");
    EXPECT_EQ(System::detail::memUsedPeakFrom(missing().c_str(), statm.c_str(), 4096), 100.0);
    EXPECT_EQ(System::detail::memUsedPeakFrom(missing().c_str(), missing().c_str(), 4096), 0.0);
}

}  // namespace
