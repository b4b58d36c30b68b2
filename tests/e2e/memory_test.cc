// The solver under an address-space limit (ulimit -v), as clusters set one:
// a small file runs, a limit of about 1.3 times a run's own resident peak
// plus what the program takes before reading anything is enough, and a file
// that does not fit ends with the out-of-memory line and status 255, never
// with a signal.  Every model is checked by the tests' own checker.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dimacs_check.h"
#include "planted.h"
#include "temp_dir.h"

namespace {

const std::string kSmall = TEST_DATA_DIR "/../../examples/uf50-01.cnf";

// Every array of the solver is sized to the instance, so the program and
// its libraries start in a few tens of megabytes: 100 MB is room enough for
// a small file.
constexpr long long kSmallLimitKb = 100 * 1024;

SolverRun run_limited(long long limit_kb, const std::string& file) {
  return run_program("/bin/sh",
                     {"-c", "ulimit -v " + std::to_string(limit_kb) + " && exec \"$0\" \"$@\"",
                      SOLVER_BINARY, file, "1"});
}

// A file of the text in a directory of its own, removed with it.
struct TempFile {
  TempDir dir{"solver-memory"};
  std::string path;
  explicit TempFile(const std::string& text) : path(dir.write("formula.cnf", text)) {}
};

void expect_model(const std::string& file, const SolverRun& r) {
  Cnf cnf;
  std::string error;
  ASSERT_TRUE(read_cnf(file, cnf, error)) << error;
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 300);
  EXPECT_EQ(check_output(cnf, r.out), "");
}

// The largest resident size of one unlimited run, in kB: measured in a
// child of its own, so that no earlier run of this process counts.
long long resident_peak_kb(const std::string& file) {
  int fds[2];
  if (pipe(fds) != 0) abort();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    SolverRun r = run_program(SOLVER_BINARY, {file, "1"});
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    long long kb = r.status == 0 ? usage.ru_maxrss : -1;
    if (write(fds[1], &kb, sizeof kb) != sizeof kb) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  long long kb = -1;
  if (read(fds[0], &kb, sizeof kb) != sizeof kb) kb = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return kb;
}

// The smallest limit, to `step` kB, under which a trivial file runs: what
// the program, its libraries and its static storage take.
long long base_limit_kb(long long step = 4096) {
  TempFile trivial("p cnf 1 0\n");
  long long low = 0, high = 4 << 20;  // kB: 0 fails, 4 GB runs
  while (high - low > step) {
    long long mid = (low + high) / 2;
    (run_limited(mid, trivial.path).status == 0 ? high : low) = mid;
  }
  return high;
}

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ASAN() GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space"
#else
#define SKIP_UNDER_ASAN() (void)0
#endif

TEST(Memory, SmallFileRunsUnderAFewHundredMegabytes) {
  SKIP_UNDER_ASAN();
  expect_model(kSmall, run_limited(kSmallLimitKb, kSmall));
}

// A small file is read in a small buffer and runs in little more address
// space than the program and its libraries take: a megabyte is room
// enough (a buffer of 4 MB from the start was not).
TEST(Memory, SmallFileRunsInAMegabyteMoreThanTheProgram) {
  SKIP_UNDER_ASAN();
  expect_model(kSmall, run_limited(base_limit_kb(128) + 1024, kSmall));
}

// The program is C++ that needs none of the C++ library: a small run
// loads no more than the C library and the decompressors.  The loader
// lists what it would load (LD_TRACE_LOADED_OBJECTS) and runs nothing.
TEST(Memory, TheProgramLoadsNoCxxRuntime) {
  SKIP_UNDER_ASAN();  // the sanitizers' runtime brings the C++ library
  SolverRun r = run_program("/usr/bin/env", {"LD_TRACE_LOADED_OBJECTS=1", SOLVER_BINARY});
  ASSERT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("libstdc++"), std::string::npos) << r.out;
}

TEST(Memory, FilesBeyondTheLimitGetTheOutOfMemoryLine) {
  SKIP_UNDER_ASAN();
  // The arrays of this header alone need some 1.4 GB.
  TempFile header("p cnf 4000000 19000000\n1 -2 0\n");
  // A real file: some 60 MB of arrays, then its lists.
  TempFile planted(planted_cnf({200000, 840000, 3, 1, 0, 0}));
  const long long base = base_limit_kb();
  const struct {
    const char* name;
    const std::string& path;
    long long limit_kb;
  } cases[] = {
      {"header", header.path, kSmallLimitKb},
      {"planted, no room for the arrays", planted.path, base + 16 * 1024},
      {"planted, no room for the lists", planted.path, base + 80 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SolverRun r = run_limited(c.limit_kb, c.path);
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out.substr(0, 300);
    EXPECT_EQ(lines[0].rfind("c out of memory: ", 0), 0u) << lines[0];
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 255);
  }
}

TEST(Memory, AboutOnePointThreeTimesTheResidentPeakIsEnough) {
  SKIP_UNDER_ASAN();
  TempFile file(planted_cnf({60000, 252000, 3, 1, 0, 0}));
  long long peak = resident_peak_kb(file.path);
  ASSERT_GT(peak, 0) << "the unlimited run failed";
  long long base = base_limit_kb();
  long long limit = base + peak * 13 / 10;
  SCOPED_TRACE("peak " + std::to_string(peak) + " kB, base " + std::to_string(base) +
               " kB, limit " + std::to_string(limit) + " kB");
  expect_model(file.path, run_limited(limit, file.path));
}

}  // namespace
