// The checker must accept exactly the well-formed satisfying outputs: a
// checker that lets a fault through would make every end-to-end test pass.
#include "dimacs_check.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

// Each row pairs a text with the variable count and the clauses expected in file order. Literals
// must come back exactly as written: "1 1 -1 0" stays {1, 1, -1}, neither deduplicated nor dropped
// as a tautology, and a bare "0" gives an empty clause.
TEST(ParseCnf, TakesTheQuirksOfRealFiles) {
  struct Case {
    const char* name;
    const char* text;
    int vars;
    std::vector<std::vector<int>> clauses;
  } cases[] = {
      {"lines before the header, blanks in it",
       "garbage\nc comment\np cnf 3  2 \n1 -2 0\n3 0\n", 3, {{1, -2}, {3}}},
      {"comments and blank lines among clauses, leading blanks",
       "p cnf 3 2\nc x\n\n   1 2 0\n c indented comment\n-3 0\n", 3,
       {{1, 2}, {-3}}},
      {"clauses across and within lines", "p cnf 4 3\n1 2\n3 0 -4 0 2\n-1 0\n",
       4, {{1, 2, 3}, {-4}, {2, -1}}},
      {"CRLF line ends", "p cnf 2 2\r\n1 2 0\r\nc c\r\n-1 0\r\n", 2,
       {{1, 2}, {-1}}},
      // A lone CR ends a comment line, and a header after one is found.
      {"lone CR line ends", "c x\rp cnf 3 2\rc 3 0\r1 -2 0\r\n3 0\r", 3,
       {{1, -2}, {3}}},
      {"SATLIB trailer", "p cnf 2 1\n 1 -2 0\n%\n0\n\n", 2, {{1, -2}}},
      {"comment after the last clause", "p cnf 2 1\n1 0\nc end\n", 2, {{1}}},
      {"no final newline", "p cnf 2 1\n1 2 0", 2, {{1, 2}}},
      {"empty clause and repeated literals", "p cnf 2 2\n0\n1 1 -1 0\n", 2,
       {{}, {1, 1, -1}}},
      {"no clauses", "p cnf 12 0\n", 12, {}},
  };
  for (const Case& c : cases) {
    Cnf cnf;
    std::string error;
    // Fatal, because comparing the fields of a failed parse would only add noise; the case name
    // tells which row stopped the test.
    ASSERT_TRUE(parse_cnf(c.text, cnf, error)) << c.name << ": " << error;
    EXPECT_EQ(cnf.vars, c.vars) << c.name;
    EXPECT_EQ(cnf.clauses, c.clauses) << c.name;
  }
}

// The "%" row is the counterpart of the accepted SATLIB trailer: with two clauses announced and
// one read, "%" still stands where a literal is due. In the last row "2" never gets its 0, so only
// 1 of 2 clauses counts as complete.
TEST(ParseCnf, RefusesMalformedFiles) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"c only a comment\n", "no 'p cnf' header"},
      {"p cnf 3\n1 0\n", "bad header"},
      {"p dnf 3 1\n1 0\n", "bad header"},
      {"p cnf 3 1 7\n1 0\n", "bad header"},
      {"p cnf -3 1\n1 0\n", "bad header"},
      {"p cnf 3 1\n4 0\n", "'4' is not a literal of 3 variables"},
      {"p cnf 3 1\n1 x 0\n", "'x' is not a literal"},
      {"p cnf 3 2\n1 0\n%\n0\n", "'%' is not a literal"},
      {"p cnf 3 2\n1 0\n2\n", "ends after 1 of 2 clauses"},
  };
  for (const Case& c : cases) {
    Cnf cnf;
    std::string error;
    EXPECT_FALSE(parse_cnf(c.text, cnf, error)) << c.text;
    // Only a fragment has to match, so the wording around it can change without touching the
    // table.
    EXPECT_NE(error.find(c.message), std::string::npos)
        << c.text << " gave: " << error;
  }
}

// A new file in /tmp holding text; its path, or "" when it cannot be made.
std::string temp_file_with(const std::string& text) {
  // Both statics live across tests: the directory is made on the first call and removed at program
  // exit, and the counter gives each call a new name (file0, file1, ...), so tests never share a
  // file.
  static TempDir dir("dimacs-check-test");
  static int count = 0;
  return dir.write("file" + std::to_string(count++), text);
}

TEST(ReadCnf, ReadsAFileAndNamesAMissingOne) {
  std::string path = temp_file_with("p cnf 2 1\n-1 2 0\n");
  ASSERT_NE(path, "");
  Cnf cnf;
  std::string error;
  EXPECT_TRUE(read_cnf(path, cnf, error)) << error;
  EXPECT_EQ(cnf.clauses, (std::vector<std::vector<int>>{{-1, 2}}));
  // The same path is read again after its removal, so the second result can only come from the
  // missing file.
  unlink(path.c_str());
  EXPECT_FALSE(read_cnf(path, cnf, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// Twelve variables need at least two value lines at ten values a line. The check is EXPECT, since
// ASSERT cannot be used in a function that returns a value.
Cnf twelve_vars() {
  Cnf cnf;
  std::string error;
  EXPECT_TRUE(parse_cnf("p cnf 12 3\n1 -2 0\n-12 11 0\n3 0\n", cnf, error));
  return cnf;
}

TEST(CheckOutput, AcceptsWellFormedModels) {
  EXPECT_EQ(check_output(twelve_vars(),
                         "c a comment\ns SATISFIABLE\n"
                         "v 1 -2 3 4 5 6 7 8 9 10\nv 11 -12 0\n"),
            "");
  // A value line may be shorter than ten. Here clause 0 holds through -2, clause 1 through 11
  // although 12 is true, and clause 2 through 3.
  EXPECT_EQ(check_output(twelve_vars(),
                         "s SATISFIABLE\nv -1 -2 3 -4 5\nv 6 7 8 9 -10 11 12 0\n"),
            "");
  // Ten variables fill one value line completely, so the closing 0 stands alone on the next.
  Cnf ten;
  std::string error;
  ASSERT_TRUE(parse_cnf("p cnf 10 1\n-10 0\n", ten, error));
  EXPECT_EQ(check_output(ten, "s SATISFIABLE\nv 1 2 3 4 5 6 7 8 9 -10\nv 0\n"), "");
  // With no variables the closing 0 is still required, as the only value.
  Cnf none;
  ASSERT_TRUE(parse_cnf("p cnf 0 0\n", none, error));
  EXPECT_EQ(check_output(none, "s SATISFIABLE\nv 0\n"), "");
}

// good1 and good2 together are a model of twelve_vars(), and most rows spoil one thing in that
// output. The expected fragment proves that the intended rule caught it: leaving out 5, for
// instance, must be reported as "where variable 5 was due", not as a wrong total.
TEST(CheckOutput, RejectsEveryKindOfFault) {
  const std::string s = "s SATISFIABLE\n";
  const std::string good1 = "v 1 -2 3 4 5 6 7 8 9 10\n";
  const std::string good2 = "v 11 -12 0\n";
  struct Case {
    std::string out;
    const char* message;
  } cases[] = {
      {"", "no output"},
      {s + good1 + "v 11 -12 0", "does not end with a newline"},
      {good1 + good2, "before the status line"},
      {"s UNKNOWN\n", "not 's SATISFIABLE'"},
      {"s SATISFIABLE \n" + good1 + good2, "not 's SATISFIABLE'"},
      {s + s + good1 + good2, "a second status line"},
      {"c x\n" + good1 + good2, "before the status line"},
      {s + "v1 -2 3 4 5 6 7 8 9 10\n" + good2, "does not start with 'v '"},
      {s + "v 1 -2 3 4 5 6 7 8 9 10 11\nv -12 0\n", "more than ten values"},
      {s + "v 1 -2 3 4 6 7 8 9 10\n" + good2, "where variable 5 was due"},
      {s + "v 1 -2 3 3 4 5 6 7 8 9\nv 10 11 -12 0\n", "where variable 4 was due"},
      {s + good1 + "v 11 -12 13 0\n", "beyond the 12 variables"},
      {s + good1 + "v 11 0\n", "11 values for 12 variables"},
      {s + good1 + "v 11 -12\n", "do not end with 0"},
      {s + good1 + "v 11 -12 0 5\n", "after the closing 0"},
      {s + good1 + good2 + "v 0\n", "after the closing 0"},
      {s + "v 1 -2 3 4 5  6 7 8 9 10\n" + good2, "single spaces"},
      {s + "v 1 -2 3 4 5 6 7 8 9 10 \n" + good2, "single spaces"},
      {s + "v \n" + good1 + good2, "an empty value line"},
      {s + "v 1 -2 3 4 5 x 7 8 9 10\n" + good2, "is not an integer"},
      {s + good1 + "1 \n" + good2, "not a comment, status or value line"},
      {s + "v -1 2 3 4 5 6 7 8 9 10\n" + good2, "clause 0 (1 -2 0) is not satisfied"},
      {s + good1 + "v -11 12 0\n", "clause 1 (-12 11 0)"},
  };
  Cnf cnf = twelve_vars();
  for (const Case& c : cases) {
    std::string problem = check_output(cnf, c.out);
    EXPECT_NE(problem.find(c.message), std::string::npos)
        << "output:\n" << c.out << "gave: '" << problem << "'";
  }
  // No assignment satisfies an empty clause, so a well-formed model must still be refused. Clauses
  // are numbered from 0 and printed with their terminator, hence "clause 1 (0)" for the second
  // one.
  Cnf empty_clause;
  std::string error;
  ASSERT_TRUE(parse_cnf("p cnf 1 2\n1 0\n0\n", empty_clause, error));
  EXPECT_NE(check_output(empty_clause, "s SATISFIABLE\nv 1 0\n").find("clause 1 (0)"),
            std::string::npos);
}

// One script path is rewritten for each ending: normal exit, signal, timeout, and a binary that
// cannot be started. Each temporary ofstream closes at the end of its statement, so the script is
// complete on disk before the next run starts.
TEST(RunSolver, CollectsOutputAndStatusAndStopsAHungRun) {
  // Run through the shell: the "instance" is the script, the "seed" its $1.
  std::string path = temp_file_with(
      "printf 'one\\n%s\\n' \"$1\"; printf 'no newline'; echo oops >&2; exit 3\n");
  ASSERT_NE(path, "");
  SolverRun run = run_solver(path, "-7", "/bin/sh");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "one\n-7\nno newline");
  EXPECT_EQ(run.err, "oops\n");

  // $$ is the shell's own pid, so the child ends by a signal and has no exit status to report.
  std::ofstream(path) << "kill -TERM $$\n";
  run = run_solver(path, "1", "/bin/sh");
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.signal, SIGTERM);

  // exec turns the shell into sleep, so the kill reaches the sleeper itself instead of leaving it
  // behind with the output still open. What was written before the kill must survive. The 10
  // second bound lies between the 1 second limit and the 30 second sleep.
  std::ofstream(path) << "echo started; exec sleep 30\n";
  auto start = std::chrono::steady_clock::now();
  run = run_solver(path, "1", "/bin/sh", 1);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.out, "started\n");
  EXPECT_LT(took, std::chrono::seconds(10));

  run = run_solver(path, "1", "/nonexistent/binary");
  // 127 is the status shells use for a command that cannot be found.
  EXPECT_EQ(run.status, 127);
  unlink(path.c_str());
}

// A child that closes its output and goes on: the output ends at once, and
// only the guard can end the wait for its status.
TEST(RunSolver, StopsAChildThatClosesItsOutputAndKeepsRunning) {
  std::string path = temp_file_with("exec >&- 2>&-; exec sleep 30\n");
  auto start = std::chrono::steady_clock::now();
  SolverRun run = run_solver(path, "1", "/bin/sh", 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(run.timed_out);
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.signal, SIGKILL);
}

// The trap is set before "ready" is printed, so once those 6 bytes are read the signal cannot
// arrive too early. The shell runs a trap only after its foreground command ends, and the short
// sleeps keep that wait small.
TEST(RunningProgram, ReadsWhileRunningSignalsAndCollectsTheRest) {
  std::string path = temp_file_with(
      "trap 'echo stopped; exit 5' TERM\necho ready\n"
      "while :; do sleep 0.05; done\n");
  RunningProgram child("/bin/sh", {path});
  EXPECT_EQ(child.read_output(6), "ready\n");
  child.send_signal(SIGTERM);
  SolverRun run = child.finish();
  EXPECT_EQ(run.out, "ready\nstopped\n");
  EXPECT_EQ(run.status, 5);
  EXPECT_FALSE(run.timed_out);
}

// The guard runs from the fork, through the test's own pauses and reads:
// a child that never writes is killed at the timeout.
TEST(RunningProgram, GuardHoldsThroughPausesAndReads) {
  std::string path = temp_file_with("exec sleep 30\n");
  RunOptions options;
  options.timeout_seconds = 1;
  auto start = std::chrono::steady_clock::now();
  RunningProgram child("/bin/sh", {path}, options);
  // The pause outlasts the 1 second limit, so the kill falls while the test is not reading; the
  // read then meets the end of an empty output.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(child.read_output(1), "");
  SolverRun run = child.finish();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(run.timed_out);
  EXPECT_EQ(run.signal, SIGKILL);
}

TEST(RunProgram, StdinThroughAPipeAndAnAddressSpaceLimit) {
  std::string input = temp_file_with("some input\n");
  std::string script = temp_file_with(
      "if [ -p /dev/stdin ]; then echo pipe; fi; cat; ulimit -v\n");
  RunOptions options;
  options.stdin_path = input;
  options.stdin_pipe = true;
  // 512 << 20 is 536870912 bytes; ulimit -v prints units of 1024 bytes, hence 524288.
  options.address_space = 512LL << 20;
  SolverRun run = run_program("/bin/sh", {script}, options);
  EXPECT_EQ(run.out, "pipe\nsome input\n524288\n");
  options.stdin_pipe = false;
  options.address_space = 0;
  // With the file itself as input no "pipe" line comes first. The cut at 11 characters, the length
  // of "some input\n", drops the ulimit line, which now depends on the machine.
  EXPECT_EQ(run_program("/bin/sh", {script}, options).out.substr(0, 11), "some input\n");
}

}  // namespace
