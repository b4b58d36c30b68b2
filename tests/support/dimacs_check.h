// An independent reader of DIMACS CNF files and checker of solver output.
//
// Nothing here shares code with the solver: the tests read the instance
// themselves and check every model the binary prints against the clauses
// as they stand in the file.
#ifndef DIMACS_CHECK_H
#define DIMACS_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

struct Cnf {
  int vars = 0;
  std::vector<std::vector<int>> clauses;
};

// Reads "p cnf V C" and then exactly C clauses.  Lines before the header
// and comment lines ("c ...") are skipped, CR before LF is ignored, and
// whatever follows the last clause (a SATLIB "%" trailer, a comment) is not
// read.  On failure returns false with a message in `error`.
bool read_cnf(const std::string& path, Cnf& out, std::string& error);
// The same for text in memory.
bool parse_cnf(const std::string& text, Cnf& out, std::string& error);

struct SolverRun {
  int status = -1;  // exit status, or -1 when killed by a signal or timeout
  int signal = 0;   // the signal that ended it, 0 when it exited
  bool timed_out = false;
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// How run_program() starts the child.
struct RunOptions {
  std::string stdin_path = "/dev/null";  // standard input of the child
  // Standard input through a pipe that a helper process fills from
  // stdin_path, so that the child sees a stream it cannot seek or map.
  bool stdin_pipe = false;
  int timeout_seconds = 120;  // from the fork; then it is killed with SIGKILL
  long long address_space = 0;  // when > 0, the child's RLIMIT_AS in bytes
  // false: ASAN_OPTIONS gets detect_leaks=0.  In the sanitizer build the
  // leak check at exit scans the solver's gigabytes of global arrays and
  // takes most of a second per run; every other error is still caught.
  bool leak_check = true;
  // The child leads a process group of its own (its pid), as a shell's job
  // does, so that a test can signal the whole group and see it empty.
  bool own_group = false;
};

// Runs `binary ARGS...` with the default signal dispositions, collects its
// standard output and standard error and its ending.  The timeout runs from
// the fork, before any read, so that a child that never writes or never
// ends fails the test instead of hanging it.
SolverRun run_program(const std::string& binary, const std::vector<std::string>& args,
                      const RunOptions& options = RunOptions());

// A child that the test talks to while it runs: reads part of its output,
// sends it signals, then collects the rest.  The kill guard starts at the
// fork, as with run_program(), and holds through every read and every
// pause of the test until the child is reaped.
class RunningProgram {
 public:
  RunningProgram(const std::string& binary, const std::vector<std::string>& args,
                 const RunOptions& options = RunOptions());
  ~RunningProgram();  // kills and reaps a child that is still there
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Reads until the standard output holds at least `bytes` bytes, the
  // output ends or the timeout passes; returns the output so far.
  const std::string& read_output(size_t bytes);
  void send_signal(int sig);
  // The whole group of a child started with own_group.
  void send_signal_to_group(int sig);
  int pid() const;
  // Everything written, from the start, and how the child ended.
  SolverRun finish();

 private:
  struct State;
  State* state_;
};

// The solver binary of this build with these arguments.
#ifdef SOLVER_BINARY
inline SolverRun run_args(const std::vector<std::string>& args,
                          const RunOptions& options = RunOptions()) {
  return run_program(SOLVER_BINARY, args, options);
}
#endif

// Runs `binary FILE SEED` and collects its standard output and exit status.
// A run longer than timeout_seconds is killed and reported as status -1.
#ifdef SOLVER_BINARY
SolverRun run_solver(const std::string& cnf_path, const std::string& seed,
                     const std::string& binary = SOLVER_BINARY,
                     int timeout_seconds = 120);
#else
SolverRun run_solver(const std::string& cnf_path, const std::string& seed,
                     const std::string& binary, int timeout_seconds = 120);
#endif

// "" when the output holds exactly one "s SATISFIABLE" line followed by
// well-formed value lines ("v " then at most ten values separated by single
// spaces, every variable 1..vars once and in order, a final 0 on the last
// line) that satisfy every clause of `cnf`; otherwise what is wrong.
std::string check_output(const Cnf& cnf, const std::string& solver_stdout);

// The 64-bit FNV-1a hash of a whole output: what the tables of expected
// runs hold.
inline uint64_t fnv1a(const std::string& text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// The lines of a text, each without its newline.  A last line without a
// newline is kept.
std::vector<std::string> split_lines(const std::string& text);

#endif
