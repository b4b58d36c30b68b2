#include "dimacs_check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string shown(const std::string& line) {
  return line.size() <= 60 ? "'" + line + "'" : "'" + line.substr(0, 60) + "...'";
}

// The whole token as a decimal integer (optional '-', digits only).
bool to_int(const std::string& token, long long lo, long long hi,
            long long* value) {
  size_t i = token[0] == '-' ? 1 : 0;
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
  if (p != "p" || cnf != "cnf" || vars_text.empty() || clauses_text.empty() ||
      (header >> extra) || !to_int(vars_text, 0, INT_MAX, &vars) ||
      !to_int(clauses_text, 0, INT_MAX, &clauses)) {
    error = "line " + std::to_string(n + 1) + ": bad header " + shown(lines[n]);
    return false;
  }
  out.vars = (int)vars;
  out.clauses.reserve(clauses);

  std::vector<int> clause;
  for (n++; n < lines.size() && (long long)out.clauses.size() < clauses; n++) {
    const std::string& line = lines[n];
    size_t i = first_non_blank(line);
    if (i < line.size() && line[i] == 'c') continue;
    std::istringstream tokens(line);
    std::string token;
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

SolverRun run_solver(const std::string& cnf_path, const std::string& seed,
                     const std::string& binary, int timeout_seconds) {
  SolverRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return run;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(binary.c_str(), binary.c_str(), cnf_path.c_str(), seed.c_str(),
          (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);

  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::seconds(timeout_seconds);
  bool timed_out = false;
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    struct pollfd pfd = {fds[0], POLLIN, 0};
    int ready = poll(&pfd, 1, (int)left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // timeout is caught at the top
    ssize_t got = read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    run.out.append(buf, got);
  }
  close(fds[0]);
  if (timed_out) kill(pid, SIGKILL);

  int wstatus;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (!timed_out && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  return run;
}

std::string check_output(const Cnf& cnf, const std::string& solver_stdout) {
  if (solver_stdout.empty()) return "no output";
  if (solver_stdout.back() != '\n') return "the output does not end with a newline";

  std::vector<std::string> lines = split_lines(solver_stdout);
  bool have_status = false, closed = false;
  std::vector<char> value(cnf.vars + 1, 0);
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
