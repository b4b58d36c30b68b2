// The client of the complete engine: the session with the live formula,
// the start of solver-cdcl, the waits, the stop and the answer (see
// cdcl_client.h and cdcl_session.h).
#include "engine/cdcl_client.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "base/endings.h"
#include "base/memory.h"
#include "engine/cdcl_session.h"
#include "engine/shared_assignment.h"
#include "formula/store.h"

namespace {

constexpr const char ENGINE_NAME[] = "solver-cdcl";

// The engine seed option's range is 0..2000000000.
constexpr uint32_t ENGINE_SEEDS = 2000000001u;

// How long cdcl_finish() gives a stopped engine to come back with its
// answer and figures before it kills it.  The engine looks at its stop flag
// between propagations and while it takes in the formula, and is back
// within a millisecond or two; but some phases of the library look at it
// seldom (up to half a second was seen on 200,000 variables), and the run's
// end does not wait for them: the figures are then those that the engine
// published last (every 0.1 s of its search, at its looks at the flag).
constexpr int STOP_GRACE_MS = 50;

char program_override[PATH_MAX];
char program_path[PATH_MAX];
char error_line[PATH_MAX + 256];

cdcl_session* session;
size_t session_bytes;
int session_fd = -1;
int done_fd = -1;  // read end of the done pipe
int go_fd = -1;    // write end of the go pipe, in turns
int pauses_seen;   // the engine's pauses taken
pid_t engine_pid = -1;
unsigned char* model_values;  // the last model, model_entries entries
size_t model_entries;
int result = CDCL_UNKNOWN;
bool collected;  // the engine was reaped and its answer taken
cdcl_figures figures;

__attribute__((format(printf, 1, 2))) void set_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(error_line, sizeof error_line, format, args);
  va_end(args);
}

// What the engine is given.  Normally the live formula: the live clauses
// and a unit clause per fixed variable, whose models are models of the
// clauses as read.  When propagation met a unit that contradicts a fixed
// value, it kept the first value, and the live formula alone may then have
// models that the file has not; nor does the warning prove that there is
// none (a clause that holds both polarities of a variable can queue a unit
// that no model needs).  The engine then gets the clauses as read, which
// holds the answer either way.
bool units_contradict() {
  for (int i = 0; i < unitclause_queue_end_pointer; i++) {
    const lit_code unit = unitclause_queue[i];
    if (fix[lit_var(unit)] == 1 && lit_sign(unit) != (fixed_value[lit_var(unit)] != 0))
      return true;
  }
  return false;
}

// Entries of the formula, the ending zeros included.
int64_t count_entries(bool as_read) {
  int64_t entries = 0;
  if (as_read) {
    for (int c = 0; c < num_clauses; c++) entries += org_clause_length(c) + 1;
    return entries;
  }
  for (int c = 0; c < num_clauses; c++)
    if (clause_delete[c] != 1) entries += clause_length(c) + 1;
  for (int v = 1; v <= num_vars; v++)
    if (fix[v] == 1) entries += 2;
  return entries;
}

int32_t* write_clause(int32_t* out, const lit_code* lits, int n) {
  for (int j = 0; j < n; j++) *out++ = lit_sign(lits[j]) ? lit_var(lits[j]) : -lit_var(lits[j]);
  *out++ = 0;
  return out;
}

// The clauses written between two looks at the run's stop signal: a
// millisecond or so.
constexpr int WRITE_BATCH = 1 << 16;

// Writes the formula; a stop of the run (the time limit, or an ending
// signal in a search that is told to stop) ends the writing early, since
// millions of literals take tens of milliseconds.
void write_formula(int32_t* out, bool as_read) {
  if (as_read) {
    for (int c = 0; c < num_clauses; c++) {
      if (c % WRITE_BATCH == 0 && search_stop_signal()) return;
      out = write_clause(out, org_clause_lits(c), org_clause_length(c));
    }
    return;
  }
  for (int c = 0; c < num_clauses; c++) {
    if (c % WRITE_BATCH == 0 && search_stop_signal()) return;
    if (clause_delete[c] != 1) out = write_clause(out, clause_lits(c), clause_length(c));
  }
  for (int v = 1; v <= num_vars; v++) {
    if (fix[v] != 1) continue;
    *out++ = fixed_value[v] ? v : -v;
    *out++ = 0;
  }
}

void release_session() {
  if (session) munmap(session, session_bytes);
  session = nullptr;
  if (session_fd >= 0) close(session_fd);
  session_fd = -1;
  if (done_fd >= 0) close(done_fd);
  done_fd = -1;
  if (go_fd >= 0) close(go_fd);
  go_fd = -1;
}

bool make_session(int seed, bool take_phases, long long first_turn) {
  // Only a file with unit clauses has copies as read, and only units can
  // contradict.
  const bool as_read = simplify == 1 && units_contradict();
  int64_t entries = count_entries(as_read);
  const int64_t header = (sizeof(cdcl_session) + 63) / 64 * 64;
  const int64_t model = header + 4 * entries;
  session_bytes = (size_t)(model + num_vars + 1);
  session_fd = memfd_create("solver-cdcl-session", MFD_CLOEXEC);
  if (session_fd < 0 || ftruncate(session_fd, (off_t)session_bytes) != 0) {
    set_error("c error: cannot make the engine's session: %s", strerror(errno));
    return false;
  }
  void* p = mmap(nullptr, session_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, session_fd, 0);
  if (p == MAP_FAILED && errno == ENOMEM) {
    set_error("c out of memory: %zu bytes for the engine's session", session_bytes);
    return false;
  }
  if (p == MAP_FAILED) {
    set_error("c error: cannot map the engine's session: %s", strerror(errno));
    return false;
  }
  session = (cdcl_session*)p;
  session->magic = CDCL_SESSION_MAGIC;
  session->vars = num_vars;
  session->seed = (int32_t)((uint32_t)seed % ENGINE_SEEDS);
  session->parent = (int32_t)getpid();
  session->first_conflicts = 1000;
  session->take_phases = take_phases ? 1 : 0;
  session->turn_conflicts = first_turn;
  session->literals = entries;
  session->formula_offset = header;
  session->model_offset = model;
  write_formula((int32_t*)((char*)session + header), as_read);
  return true;
}

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void exec_engine(char* const argv[], const int* keep, int kept,
                              pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  for (int i = 0; i < kept; i++)
    if (keep[i] >= 0) fcntl(keep[i], F_SETFD, 0);
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);  // the solver's output is the solver's alone
    if (null_fd > STDERR_FILENO) close(null_fd);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(argv[0], argv);
  _exit(127);
}

void read_figures() {
  figures.conflicts = session->conflicts;
  figures.decisions = session->decisions;
  figures.propagations = session->propagations;
  figures.seconds = session->seconds;
  figures.rounds = session->rounds;
  figures.phases_taken = session->phases_taken;
  figures.stop_signal = session->stop_signal;
}

// Takes the answer of an engine whose done pipe is readable: reaps it.
void collect() {
  int status = 0;
  while (waitpid(engine_pid, &status, 0) < 0 && errno == EINTR) {
  }
  engine_pid = -1;
  collected = true;
  if (__atomic_load_n(&session->finished, __ATOMIC_ACQUIRE)) {
    result = session->answer;
    read_figures();
    return;
  }
  // An ending signal that came before the engine's handlers were in place
  // ended it by its default action: that is the stop the handler would
  // have made, and passed on, not a failure.
  if (WIFSIGNALED(status) && is_ending_signal(WTERMSIG(status))) {
    result = CDCL_UNKNOWN;
    read_figures();
    figures.stop_signal = WTERMSIG(status);
    return;
  }
  result = CDCL_FAILED;
  const long long bytes = session->out_of_memory_bytes;
  if (WIFEXITED(status) && WEXITSTATUS(status) == CDCL_EXIT_OUT_OF_MEMORY && bytes > 0)
    set_error("c out of memory: %lld bytes for the complete engine", bytes);
  else if (WIFEXITED(status) && WEXITSTATUS(status) == CDCL_EXIT_OUT_OF_MEMORY)
    set_error("c out of memory: in the complete engine");
  else if (WIFSIGNALED(status))
    set_error("c error: the complete engine was killed by signal %d", WTERMSIG(status));
  else if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    set_error("c error: the complete engine %s did not start", program_path);
  else
    set_error("c error: the complete engine failed with status %d",
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

double now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec * 1e-6;
}

}  // namespace

void cdcl_set_program(const char* path) {
  program_override[0] = '\0';
  if (path) snprintf(program_override, sizeof program_override, "%s", path);
}

const char* cdcl_program() {
  if (program_override[0]) {
    snprintf(program_path, sizeof program_path, "%s", program_override);
  } else {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return nullptr;
    self[n] = '\0';
    char* slash = strrchr(self, '/');
    if (!slash) return nullptr;
    slash[1] = '\0';
    if (snprintf(program_path, sizeof program_path, "%s%s", self, ENGINE_NAME) >=
        (int)sizeof program_path)
      return nullptr;
  }
  return access(program_path, X_OK) == 0 ? program_path : nullptr;
}

const char* cdcl_program_path() { return program_path[0] ? program_path : ENGINE_NAME; }

int cdcl_start(int seed, const cdcl_share& share, long long first_turn) {
  if (session) cdcl_finish();
  figures = cdcl_figures{};
  result = CDCL_UNKNOWN;
  collected = false;
  if (!cdcl_program()) {
    set_error("c error: no complete engine: %s is not there (it is built with libcadical-dev)",
              cdcl_program_path());
    return 0;
  }
  pauses_seen = 0;
  if (!make_session(seed, share.take_phases, first_turn)) {
    release_session();
    return 0;
  }
  // A stop of the run that came while the session was written starts no
  // program: the engine is one stopped before it took in the formula, and
  // cdcl_poll() and cdcl_finish() give CDCL_UNKNOWN at once.
  if (search_stop_signal()) {
    collected = true;
    return 1;
  }
  int pipe_fds[2], go_fds[2] = {-1, -1};
  // The go channel is a socket pair, not a pipe: a byte sent to an engine
  // that has just ended (after its answer) gives EPIPE, not a SIGPIPE that
  // would end the solver.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0 ||
      (first_turn > 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go_fds) != 0)) {
    set_error("c error: cannot start the complete engine: %s", strerror(errno));
    release_session();
    return 0;
  }
  done_fd = pipe_fds[0];
  go_fd = go_fds[1];
  int keep[] = {session_fd, pipe_fds[1], share.best ? shared_assignment_fd(share.best) : -1,
                share.latest ? shared_assignment_fd(share.latest) : -1, go_fds[0]};
  char args[5][16];
  for (int i = 0; i < 5; i++) snprintf(args[i], sizeof args[i], "%d", keep[i]);
  char* argv[] = {program_path, args[0], args[1], args[2], args[3], args[4], nullptr};
  fflush(stdout);  // the child must not write the solver's buffered output
  pid_t parent = getpid();
  engine_pid = fork();
  if (engine_pid == 0) exec_engine(argv, keep, 5, parent);
  close(pipe_fds[1]);
  if (go_fds[0] >= 0) close(go_fds[0]);
  if (engine_pid < 0) {
    set_error("c error: cannot start the complete engine: %s", strerror(errno));
    release_session();
    return 0;
  }
  return 1;
}

int cdcl_poll(int timeout_ms) {
  if (!session || collected) return result;
  struct pollfd p = {done_fd, POLLIN, 0};
  int n = poll(&p, 1, timeout_ms);
  if (n <= 0) return CDCL_RUNNING;  // the time passed, or a signal came
  // In turns the engine writes a byte at each pause, and one at its end.
  if (go_fd >= 0 && !__atomic_load_n(&session->finished, __ATOMIC_ACQUIRE)) {
    char byte;
    ssize_t got = read(done_fd, &byte, 1);
    if (got < 0 && errno == EINTR) return CDCL_RUNNING;
    int pauses = __atomic_load_n(&session->pauses, __ATOMIC_ACQUIRE);
    if (got == 1 && pauses > pauses_seen) {
      pauses_seen = pauses;
      read_figures();
      return CDCL_PAUSED;
    }
    // The end of the pipe without an answer: the engine died.
  }
  collect();
  return result;
}

void cdcl_resume(long long limit) {
  if (!session || collected || go_fd < 0) return;
  __atomic_store_n(&session->turn_conflicts, limit, __ATOMIC_RELEASE);
  char byte = 1;
  while (send(go_fd, &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

void cdcl_stop() {
  if (!session || collected) return;
  __atomic_store_n(&session->stop, 1, __ATOMIC_RELAXED);
  // A paused engine waits for a byte; a running one never reads it.
  if (go_fd >= 0) {
    char byte = 0;
    while (send(go_fd, &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
  }
}

int cdcl_finish() {
  if (!session) return result;
  if (!collected) {
    cdcl_stop();
    double deadline = now_ms() + STOP_GRACE_MS;
    while (!collected) {
      double left = deadline - now_ms();
      if (left <= 0) {
        kill(engine_pid, SIGKILL);
        collect();
        result = CDCL_UNKNOWN;
        read_figures();
        break;
      }
      cdcl_poll((int)left + 1);  // a pause that was under way ends at the stop
    }
  }
  if (result == CDCL_SAT) {
    const unsigned char* model = (const unsigned char*)session + session->model_offset;
    const size_t entries = (size_t)num_vars + 1;
    if (model_entries < entries) {
      free(model_values);
      model_values = (unsigned char*)checked_alloc(entries, "the engine's model");
      model_entries = entries;
    }
    model_values[0] = 0;
    for (int v = 1; v <= num_vars; v++) model_values[v] = model[v] ? 1 : 0;
  }
  release_session();
  return result;
}

const unsigned char* cdcl_model() { return model_values; }

const cdcl_figures* cdcl_last_figures() { return &figures; }

long long cdcl_conflicts_now() {
  return session ? (long long)__atomic_load_n(&session->conflicts, __ATOMIC_RELAXED) : 0;
}

int cdcl_engine_pid() { return engine_pid; }

const char* cdcl_error() { return error_line; }
