// The walk cdcl under an address-space limit (ulimit -v), as clusters set
// one: wherever memory runs out, in the solver or in its engine, the run
// ends as a walk's run does, with the one out-of-memory line and status
// 255, never with an abort of the engine, whose out-of-memory line comes
// through the worker's line in the parallel mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dimacs_check.h"
#include "engine.h"
#include "planted.h"
#include "temp_dir.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ASAN() GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space"
#else
#define SKIP_UNDER_ASAN() (void)0
#endif

SolverRun run_limited(long long limit_kb, const std::vector<std::string>& args) {
  RunOptions o = quick();
  o.address_space = limit_kb * 1024;
  return run_program(SOLVER_BINARY, args, o);
}

// The smallest limit, to 128 kB, under which the solver answers a trivial
// file: what the program, its libraries and its static storage take.
long long base_limit_kb(const std::string& trivial) {
  long long low = 0, high = 1 << 20;  // kB: 0 fails, 1 GB runs
  while (high - low > 128)
    (run_limited((low + high) / 2, {trivial, "1"}).status == 0 ? high : low) = (low + high) / 2;
  return high;
}

TEST(CdclMemory, EveryLimitGivesTheOutOfMemoryLine) {
  SKIP_WITHOUT_ENGINE();
  SKIP_UNDER_ASAN();
  TempDir dir("cdcl-memory");
  const std::string trivial = dir.write("trivial.cnf", "p cnf 1 0\n");
  // The engine needs some 20 MB more than the solver for this file, the
  // solver itself 2 or 3 MB: the limits below stop the engine while it
  // takes the formula in or in its search, the lowest one the solver.
  const std::string file = dir.write("planted.cnf", planted_cnf({4000, 16800, 3, 4}));
  const long long base = base_limit_kb(trivial);
  const struct {
    long long above_kb;
    std::vector<std::string> mode;
    const char* line;  // how the last line begins
  } cases[] = {
      {1024, {}, "c out of memory: "},
      {3 * 1024, {}, "c out of memory: "},
      {6 * 1024, {}, "c out of memory: "},
      {12 * 1024, {}, "c out of memory: "},
      {6 * 1024, {"-j", "1"}, "c error: no worker is left to search"},
  };
  int engine_lines = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("base + " + std::to_string(c.above_kb) + " kB" + (c.mode.empty() ? "" : ", -j 1"));
    std::vector<std::string> args = c.mode;
    args.insert(args.end(), {"--walk=cdcl", file, "1"});
    SolverRun r = run_limited(base + c.above_kb, args);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 255) << r.out.substr(0, 300);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), c.mode.empty() ? 1u : 2u) << r.out.substr(0, 300);
    EXPECT_EQ(lines.back().rfind(c.line, 0), 0u) << lines.back();
    if (!c.mode.empty()) {
      EXPECT_EQ(lines[0].rfind("c portfolio: seed 1 walk cdcl: the worker failed: c out of memory: ",
                               0),
                0u)
          << lines[0];
    }
    engine_lines += r.out.find(" bytes for the complete engine\n") != std::string::npos;
  }
  // Most of the limits leave the solver room enough to start the engine.
  EXPECT_GE(engine_lines, 3);
}

}  // namespace
