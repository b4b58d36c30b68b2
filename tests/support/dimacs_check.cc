/*
 * Parses DIMACS CNF text, runs a program as a child process while capturing its output, and checks
 * a solver's printed model against a formula. parse_cnf admits only literals within the declared
 * variables, and check_output relies on that when it uses them as indexes. RunningProgram forks in
 * its constructor, gathers both output streams through poll, and shares one deadline between the
 * reading loop and a guard thread. finish reads to the end, reaps the child and returns the
 * result, while the destructor kills a child that was never finished.
 */
#include "dimacs_check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

// Quotes text for an error message; anything longer than 60 characters is cut there and marked
// with dots, so that one huge line cannot swamp the message.
std::string shown(const std::string& line) {
  return line.size() <= 60 ? "'" + line + "'" : "'" + line.substr(0, 60) + "...'";
}

// The whole token as a decimal integer (optional '-', digits only).
bool to_int(const std::string& token, long long lo, long long hi,
            long long* value) {
  size_t i = token[0] == '-' ? 1 : 0;
  // Rejects an empty token and a lone "-". The limit of 12 characters still fits every int with
  // its sign, and it keeps strtoll below from overflowing, so the range test sees the true value.
  if (i == token.size() || token.size() > 12) return false;
  for (size_t j = i; j < token.size(); j++)
    if (token[j] < '0' || token[j] > '9') return false;
  long long v = strtoll(token.c_str(), nullptr, 10);
  if (v < lo || v > hi) return false;
  *value = v;
  return true;
}

size_t first_non_blank(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
  return i;
}

}  // namespace

// A final newline ends the last line and does not start an empty one: "a\n\nb\n" gives "a", "" and
// "b". Text without a final newline gives the same lines, so a caller that cares must look at the
// text itself.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool parse_cnf(const std::string& text, Cnf& out, std::string& error) {
  out = Cnf();
  std::vector<std::string> lines = split_lines(text);
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();

  // The header is the first line with 'p' in its first column; whatever stands before it is
  // skipped unread.
  size_t n = 0;
  while (n < lines.size() && (lines[n].empty() || lines[n][0] != 'p')) n++;
  if (n == lines.size()) {
    error = "no 'p cnf' header line";
    return false;
  }
  std::istringstream header(lines[n]);
  std::string p, cnf, vars_text, clauses_text, extra;
  header >> p >> cnf >> vars_text >> clauses_text;
  long long vars, clauses;
  // Reading one more word into extra has to fail, which is how trailing text after the two counts
  // is refused.
  if (p != "p" || cnf != "cnf" || vars_text.empty() || clauses_text.empty() ||
      (header >> extra) || !to_int(vars_text, 0, INT_MAX, &vars) ||
      !to_int(clauses_text, 0, INT_MAX, &clauses)) {
    error = "line " + std::to_string(n + 1) + ": bad header " + shown(lines[n]);
    return false;
  }
  out.vars = (int)vars;
  out.clauses.reserve(clauses);

  // Declared outside the loop because a clause ends at its 0 and not at the line end. With "p cnf
  // 3 2", the lines "1 -2" and "0 3 0" give the clauses {1, -2} and {3}.
  std::vector<int> clause;
  for (n++; n < lines.size() && (long long)out.clauses.size() < clauses; n++) {
    const std::string& line = lines[n];
    size_t i = first_non_blank(line);
    if (i < line.size() && line[i] == 'c') continue;
    std::istringstream tokens(line);
    std::string token;
    // Stops as soon as the declared number of clauses is reached, even in the middle of a line, so
    // what follows the last clause is never examined.
    while ((long long)out.clauses.size() < clauses && (tokens >> token)) {
      long long lit;
      if (!to_int(token, -vars, vars, &lit)) {
        error = "line " + std::to_string(n + 1) + ": " + shown(token) +
                " is not a literal of " + std::to_string(vars) + " variables";
        return false;
      }
      if (lit == 0) {
        out.clauses.push_back(clause);
        clause.clear();
      } else {
        clause.push_back((int)lit);
      }
    }
  }
  // A last clause without its 0 was never pushed, so it counts as missing here.
  if ((long long)out.clauses.size() < clauses) {
    error = "the file ends after " + std::to_string(out.clauses.size()) +
            " of " + std::to_string(clauses) + " clauses";
    return false;
  }
  return true;
}

bool read_cnf(const std::string& path, Cnf& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!parse_cnf(text.str(), out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

extern char** environ;

// Lives on the heap at a fixed address because the guard thread holds a reference to it; the
// destructor joins that thread before deleting it.
struct RunningProgram::State {
  // Stays at -1 or below 1 when no child was started; the methods test for this, since kill gives
  // such values a meaning other than one process.
  pid_t pid = -1;
  int fds[2] = {-1, -1};  // read ends of standard output and error
  SolverRun run;
  std::chrono::steady_clock::time_point deadline;
  // Once set, the process id may belong to another process and must not be signalled.
  bool reaped = false;
  // The guard: kills the child at the deadline unless it is told first.
  std::mutex mutex;
  std::condition_variable wake;
  bool guard_off = false;
  // Atomic because both the guard thread and finish may set it; reap turns it into timed_out.
  std::atomic<bool> killed{false};
  std::thread guard;

  void stop_guard() {
    if (!guard.joinable()) return;
    {
      // The flag changes under the mutex so that the guard cannot test it, miss the notification
      // and then sleep on to the deadline. A second call returns early, as the thread is no longer
      // joinable.
      std::lock_guard<std::mutex> lock(mutex);
      guard_off = true;
    }
    wake.notify_all();
    guard.join();
  }

  // Reads what is ready on both pipes, waiting until the deadline at most.
  // Returns false once both have ended or the deadline has passed.
  bool read_some() {
    // poll ignores a negative descriptor, so a stream that has ended can keep its slot while the
    // other is still read. Serving both together keeps the child from blocking on a full pipe that
    // nobody reads.
    struct pollfd pfd[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (fds[0] < 0 && fds[1] < 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // The time left is cut to whole milliseconds, so a remainder below one counts as passed.
    if (left <= 0) return false;
    int ready = poll(pfd, 2, (int)left);
    // An interrupted wait returns true so that the caller tries again; any other failure ends the
    // reading.
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;  // the deadline: caught at the next call
    std::string* sink[2] = {&run.out, &run.err};
    char buf[65536];
    for (int k = 0; k < 2; k++) {
      if (fds[k] < 0 || !(pfd[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = read(fds[k], buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      // End of file or a read error closes this stream for good, and -1 marks it as ended.
      if (got <= 0) {
        close(fds[k]);
        fds[k] = -1;
        continue;
      }
      sink[k]->append(buf, got);
    }
    return true;
  }

  void reap() {
    if (reaped || pid <= 0) return;
    // Wait for the ending without reaping it, so that the guard can never
    // signal a process id that has been given to another process.
    siginfo_t info;
    while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    // The guard is joined while the ended child still holds its process id; only the waitpid below
    // gives the id up. Swapping the two would let the guard signal a stranger.
    stop_guard();
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
    run.timed_out = killed;
    // After a timeout the exit status keeps its initial value, while the signal that ended the
    // child is still recorded.
    if (!run.timed_out && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
  }
};

namespace {

// The environment of the child, made before the fork.
std::vector<std::string> child_environment(const RunOptions& options) {
  std::vector<std::string> env;
  bool have_asan = false;
  for (char** e = environ; *e; e++) {
    std::string entry = *e;
    if (!options.leak_check && entry.compare(0, 13, "ASAN_OPTIONS=") == 0) {
      // Appended after the user's own options, because the sanitizer lets a later setting override
      // an earlier one.
      entry += ":detect_leaks=0";
      have_asan = true;
    }
    env.push_back(entry);
  }
  if (!options.leak_check && !have_asan) env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return env;
}

// In the child: a helper process copies the file into a pipe that becomes
// standard input.  Only system calls after the fork.
void pipe_stdin_from(const char* path) {
  int in[2];
  if (pipe(in) != 0) _exit(126);
  pid_t writer = fork();
  if (writer < 0) _exit(126);
  if (writer == 0) {
    // The writer gives up the read end so that it gets SIGPIPE, and ends, once the program stops
    // reading. It also closes its copies of the output pipes, which would otherwise hold back end
    // of file from the parent after the program has ended.
    close(in[0]);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    int f = open(path, O_RDONLY);
    char chunk[1 << 16];
    ssize_t n;
    while (f >= 0 && (n = read(f, chunk, sizeof chunk)) > 0)
      if (write(in[1], chunk, (size_t)n) != n) break;
    _exit(0);
  }
  // The program must not keep a write end of its own standard input, or it would never see the end
  // of the file.
  close(in[1]);
  dup2(in[0], STDIN_FILENO);
  close(in[0]);
}

}  // namespace

RunningProgram::RunningProgram(const std::string& binary,
                               const std::vector<std::string>& args,
                               const RunOptions& options)
    : state_(new State) {
  State& st = *state_;
  // Everything the child needs is made before the fork: after it, the child
  // of a process with threads may only make system calls.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_environment(options);
  std::vector<char*> envp;
  // The pointers go into strings of env_text, which is complete by now and must stay unchanged
  // until the fork.
  for (std::string& e : env_text) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  const char* stdin_path = options.stdin_path.c_str();

  int out_fds[2], err_fds[2];
  // When a pipe or the fork fails, the constructor returns without a child or a guard, and finish
  // then hands back the untouched initial result.
  if (pipe(out_fds) != 0) return;
  if (pipe(err_fds) != 0) {
    close(out_fds[0]);
    close(out_fds[1]);
    return;
  }
  st.deadline = std::chrono::steady_clock::now() +
                std::chrono::seconds(options.timeout_seconds);
  st.pid = fork();
  if (st.pid < 0) {
    for (int fd : {out_fds[0], out_fds[1], err_fds[0], err_fds[1]}) close(fd);
    return;
  }
  // Both sides set the group, so that it exists before either goes on.
  if (st.pid > 0 && options.own_group) setpgid(st.pid, st.pid);
  if (st.pid == 0) {
    // A shell starts background jobs with SIGINT ignored, and the solver
    // keeps an ignored signal ignored: give the child the defaults.
    for (int sig : {SIGINT, SIGTERM, SIGXCPU, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    if (options.own_group) setpgid(0, 0);
    dup2(out_fds[1], STDOUT_FILENO);
    dup2(err_fds[1], STDERR_FILENO);
    for (int fd : {out_fds[0], out_fds[1], err_fds[0], err_fds[1]}) close(fd);
    if (options.stdin_pipe) {
      pipe_stdin_from(stdin_path);
    } else {
      int in = open(stdin_path, O_RDONLY);
      if (in >= 0) dup2(in, STDIN_FILENO);
    }
    // Set last, so that the limit does not bind the process that feeds standard input; it carries
    // over through execve.
    if (options.address_space > 0) {
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = (rlim_t)options.address_space;
      setrlimit(RLIMIT_AS, &limit);
    }
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails; 127 is the shell's status for a command not found. _exit
    // leaves stdio buffers copied from the parent unflushed.
    _exit(127);
  }
  // While the parent held these write ends, reading would never come to an end of file.
  close(out_fds[1]);
  close(err_fds[1]);
  st.fds[0] = out_fds[0];
  st.fds[1] = err_fds[0];
  st.guard = std::thread([&st] {
    std::unique_lock<std::mutex> lock(st.mutex);
    // wait_until returns false only if the deadline passes with guard_off still unset. killed is
    // set before the signal, so that whoever sees the child die also sees why.
    if (!st.wake.wait_until(lock, st.deadline, [&st] { return st.guard_off; })) {
      st.killed = true;
      kill(st.pid, SIGKILL);
    }
  });
}

RunningProgram::~RunningProgram() {
  if (state_->pid > 0 && !state_->reaped) {
    kill(state_->pid, SIGKILL);
    state_->reap();
  }
  state_->stop_guard();
  for (int fd : state_->fds)
    if (fd >= 0) close(fd);
  delete state_;
}

// Returns at least the requested bytes unless both streams end or the deadline passes first; it
// may hold more. Standard error is collected along the way.
const std::string& RunningProgram::read_output(size_t bytes) {
  while (state_->run.out.size() < bytes && state_->read_some()) {
  }
  return state_->run.out;
}

void RunningProgram::send_signal(int sig) {
  if (state_->pid > 0 && !state_->reaped) kill(state_->pid, sig);
}

void RunningProgram::send_signal_to_group(int sig) {
  // Meant for a child started with own_group, whose group id equals its process id. There is no
  // test of reaped, so members that outlive the child are reached too.
  if (state_->pid > 0) kill(-state_->pid, sig);
}

int RunningProgram::pid() const { return state_->pid; }

SolverRun RunningProgram::finish() {
  State& st = *state_;
  if (st.pid <= 0) return st.run;
  while (st.read_some()) {
  }
  // The output has ended or the deadline has passed: a child that is still
  // there is past its time.
  if (std::chrono::steady_clock::now() >= st.deadline) {
    st.killed = true;
    kill(st.pid, SIGKILL);
  }
  for (int& fd : st.fds)
    if (fd >= 0) close(fd), fd = -1;
  st.reap();
  return st.run;
}

SolverRun run_program(const std::string& binary, const std::vector<std::string>& args,
                      const RunOptions& options) {
  return RunningProgram(binary, args, options).finish();
}

SolverRun run_solver(const std::string& cnf_path, const std::string& seed,
                     const std::string& binary, int timeout_seconds) {
  RunOptions options;
  options.timeout_seconds = timeout_seconds;
  return run_program(binary, {cnf_path, seed}, options);
}

std::string check_output(const Cnf& cnf, const std::string& solver_stdout) {
  if (solver_stdout.empty()) return "no output";
  // Tested on the raw text, because split_lines drops the difference.
  if (solver_stdout.back() != '\n') return "the output does not end with a newline";

  std::vector<std::string> lines = split_lines(solver_stdout);
  bool have_status = false, closed = false;
  std::vector<char> value(cnf.vars + 1, 0);
  // The variable whose value is due next: values must come as 1, 2, 3 and so on without gaps or
  // repeats, across all value lines. At the end it must be one past the last variable, which also
  // lets "v 0" pass for a formula with no variables.
  int next_var = 1;
  for (size_t n = 0; n < lines.size(); n++) {
    const std::string& line = lines[n];
    std::string where = "line " + std::to_string(n + 1) + " " + shown(line);
    if (line == "c" || line.compare(0, 2, "c ") == 0) continue;
    if (line.compare(0, 2, "s ") == 0) {
      if (line != "s SATISFIABLE") return where + ": not 's SATISFIABLE'";
      if (have_status) return where + ": a second status line";
      have_status = true;
      continue;
    }
    if (line.empty() || line[0] != 'v') return where + ": not a comment, status or value line";
    if (!have_status) return where + ": a value line before the status line";
    if (closed) return where + ": a value line after the closing 0";
    if (line.compare(0, 2, "v ") != 0) return where + ": does not start with 'v '";

    std::istringstream tokens(line.substr(2));
    // The line put together again with single spaces; comparing it with the original below exposes
    // double spaces, tabs and trailing blanks.
    std::string token, rebuilt = "v";
    int count = 0;
    while (tokens >> token) {
      rebuilt += " " + token;
      if (closed) return where + ": values after the closing 0";
      long long lit;
      if (!to_int(token, INT_MIN + 1LL, INT_MAX, &lit))
        return where + ": " + shown(token) + " is not an integer";
      if (lit == 0) {
        closed = true;
        continue;
      }
      // The closing 0 never gets here, so it may follow ten values on the same line.
      if (++count > 10) return where + ": more than ten values";
      long long var = lit < 0 ? -lit : lit;
      if (next_var > cnf.vars)
        return where + ": value " + token + " beyond the " +
               std::to_string(cnf.vars) + " variables";
      if (var != next_var)
        return where + ": value " + token + " where variable " +
               std::to_string(next_var) + " was due";
      value[var] = lit > 0;
      next_var++;
    }
    if (rebuilt == "v") return where + ": an empty value line";
    if (rebuilt != line) return where + ": values not separated by single spaces";
  }
  if (!have_status) return "no 's SATISFIABLE' line";
  if (!closed) return "the value lines do not end with 0";
  if (next_var != cnf.vars + 1)
    return "the model has " + std::to_string(next_var - 1) +
           " values for " + std::to_string(cnf.vars) + " variables";

  for (size_t c = 0; c < cnf.clauses.size(); c++) {
    bool satisfied = false;
    // A literal holds when its sign agrees with the value: -3 holds when value[3] is 0. An empty
    // clause has no such literal and is always reported as unsatisfied; clause numbers in the
    // message start at 0.
    for (int lit : cnf.clauses[c])
      if ((lit > 0) == (value[lit > 0 ? lit : -lit] != 0)) {
        satisfied = true;
        break;
      }
    if (!satisfied) {
      std::string text;
      for (int lit : cnf.clauses[c]) text += std::to_string(lit) + " ";
      return "clause " + std::to_string(c) + " (" + text + "0) is not satisfied";
    }
  }
  return "";
}
