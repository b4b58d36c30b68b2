// What the engine's tests share: whether this build has the engine, the
// processes of a run, a formula read into the store, and pigeonhole
// formulas, which have no model and whose search time grows steeply with
// their size.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dimacs_check.h"
#include "formula/preprocess.h"
#include "formula/store.h"
#include "run/reset.h"
#include "input/reader.h"
#include "walks/cc/ranking.h"

// SOLVER_CDCL_BINARY is "" in a build without the engine.
inline bool engine_built() { return access(SOLVER_CDCL_BINARY, X_OK) == 0; }

#define ENGINE_MISSING "no complete engine in this build (it needs libcadical-dev)"

#define SKIP_WITHOUT_ENGINE() \
  if (!engine_built()) GTEST_SKIP() << ENGINE_MISSING

inline std::string data(const std::string& name) {
  return std::string(TEST_DATA_DIR) + "/" + name;
}

// A run of a test program: up to a minute, without the sanitizer's leak
// scan at exit, which takes most of a second per run.
inline RunOptions quick() {
  RunOptions o;
  o.timeout_seconds = 60;
  o.leak_check = false;
  return o;
}

// The whole file, or "" when it cannot be read.
inline std::string file_text(const std::string& path) {
  std::string text;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return text;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  fclose(f);
  return text;
}

// The process's command name, parent and process group from
// /proc/PID/stat, and whether it is still there and not a zombie.
struct ProcessInfo {
  std::string name;
  int parent = -1;
  int group = -1;
  bool alive = false;
};
inline ProcessInfo process_info(int pid) {
  // Read with plain calls: a process that ends between the open and the
  // read makes the read fail (ESRCH), which a stream would throw for.
  std::string text;
  int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[1024];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) text.assign(buffer, (size_t)n);
    close(fd);
  }
  ProcessInfo info;
  size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 >= text.size())
    return info;
  info.name = text.substr(open + 1, close - open - 1);
  info.alive = text[close + 2] != 'Z';
  char* rest;
  info.parent = (int)strtol(text.c_str() + close + 4, &rest, 10);
  info.group = (int)strtol(rest, nullptr, 10);
  return info;
}

// The pids of /proc, read with plain calls.
template <typename Visit>
void each_process(Visit visit) {
  DIR* dir = opendir("/proc");
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    int pid = atoi(entry->d_name);
    if (pid > 0) visit(pid);
  }
  closedir(dir);
}

// The engine that a child of this process started: the solver-cdcl process
// whose parent's parent is this one.  Waits up to ten seconds for it to
// appear; -1 when it does not.
inline int engine_of_child() {
  for (int waited = 0; waited < 1000; waited++) {
    int found = -1;
    each_process([&](int pid) {
      ProcessInfo info = process_info(pid);
      if (info.name == "solver-cdcl" && info.alive &&
          process_info(info.parent).parent == getpid())
        found = pid;
    });
    if (found > 0) return found;
    struct timespec pause = {0, 10000000};
    nanosleep(&pause, nullptr);
  }
  return -1;
}

// The live engines in the process group, whoever started them.
inline std::vector<int> engines_in_group(int group) {
  std::vector<int> engines;
  each_process([&](int pid) {
    ProcessInfo info = process_info(pid);
    if (info.name == "solver-cdcl" && info.alive && info.group == group) engines.push_back(pid);
  });
  return engines;
}

// Whether no live process is left in the group within the seconds (a
// process whose parent died may wait as a zombie for init to reap it: it
// has ended).
inline bool group_gone_within(int group, double seconds) {
  for (double waited = 0;; waited += 0.02) {
    bool any = false;
    each_process([&](int pid) {
      ProcessInfo info = process_info(pid);
      any = any || (info.alive && info.group == group);
    });
    if (!any) return true;
    if (waited >= seconds) return false;
    struct timespec pause = {0, 20000000};
    nanosleep(&pause, nullptr);
  }
}

inline bool alive(int pid) { return process_info(pid).alive; }

// The state letter of /proc/PID/stat ('R' running, 'S' sleeping, ...), or 0
// when the process is not there.
inline char process_state(int pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[1024];
  ssize_t n = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (n <= 0) return 0;
  buffer[n] = 0;
  const char* close_paren = strrchr(buffer, ')');
  return close_paren && close_paren[1] == ' ' ? close_paren[2] : 0;
}

// Whether the process is gone (or a zombie) within the seconds.
inline bool gone_within(int pid, double seconds) {
  for (double waited = 0; waited < seconds; waited += 0.02) {
    if (!alive(pid)) return true;
    struct timespec pause = {0, 20000000};
    nanosleep(&pause, nullptr);
  }
  return !alive(pid);
}

// `holes` + 1 pigeons, each in some hole, no two in one.
inline std::string pigeonhole(int holes) {
  int pigeons = holes + 1;
  auto var = [&](int p, int h) { return std::to_string(p * holes + h + 1); };
  std::string body;
  int clauses = 0;
  for (int p = 0; p < pigeons; p++, clauses++) {
    for (int h = 0; h < holes; h++) body += var(p, h) + " ";
    body += "0\n";
  }
  for (int h = 0; h < holes; h++)
    for (int a = 0; a < pigeons; a++)
      for (int b = a + 1; b < pigeons; b++, clauses++)
        body += "-" + var(a, h) + " -" + var(b, h) + " 0\n";
  return "p cnf " + std::to_string(pigeons * holes) + " " + std::to_string(clauses) + "\n" + body;
}

// Reads the text into the store and propagates its units, as the driver
// does before any search.
inline void load(const std::string& text) {
  reset_solver();
  ranking_release();
  int fd = memfd_create("cnf", 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
  lseek(fd, 0, SEEK_SET);
  ASSERT_EQ(parse_instance(fd, "test.cnf"), 1) << read_error_line;
  close(fd);
  ASSERT_LT(first_empty_clause, 0);
  if (unitclause_queue_end_pointer > 0) preprocess();
}

// A uniform random 3-SAT formula of gen_ksat.
inline std::string gen_ksat(int vars, int clauses, int seed) {
  SolverRun r = run_program(GEN_KSAT_BINARY, {std::to_string(vars), std::to_string(clauses),
                                              "3", std::to_string(seed)});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}
