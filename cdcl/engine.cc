// solver-cdcl: the complete engine, a conflict-driven clause-learning
// search (the CaDiCaL library), in a program of its own so that the solver
// itself loads no C++ runtime.  The solver starts it with the live formula
// in a session (solver/cdcl_session.h) and reads the answer from there.
//
// The program writes nothing on standard output.  It stops when the solver
// sets the session's stop flag, and on SIGINT, SIGTERM or SIGXCPU, which it
// passes on to the solver (which ends its run by the signal), and dies
// with the solver (a parent-death signal, and a look at the parent right
// after the start for a solver that died before that signal was set).  It
// looks at the flag and the signals while it hands the formula to the
// library too, every few thousand literals, and once its answer is out it
// ends without taking the library's solver apart, so that a stop takes
// effect within milliseconds whatever the engine is doing.
//
// Memory that runs out ends the program at the allocation that failed, with
// status CDCL_EXIT_OUT_OF_MEMORY and the bytes asked for in the session,
// which the solver turns into its out-of-memory line; no allocation of the
// library throws, so none can abort the program.
//
// In turns (a GO_FD), the search pauses inside the library's own loop once
// its conflicts reach the session's turn limit: the stop flags' callback
// does not return until the solver says go on.  Nothing of the search
// changes, so the course in turns is the course without them.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <new>

#include "cadical.hpp"
#include "engine/cdcl_session.h"
#include "engine/shared_assignment.h"

namespace {

volatile sig_atomic_t stop_by_signal;  // the first ending signal, 0 for none
pid_t solver_pid;

// An ending signal that reaches the engine alone ends the solver's run as
// well: the engine passes it on to the solver at once, so that the run's
// ending does not wait for the end of the engine's search.
void on_ending_signal(int sig) {
  if (stop_by_signal) return;
  stop_by_signal = sig;
  int saved = errno;
  if (getppid() == solver_pid) kill(solver_pid, sig);
  errno = saved;
}

cdcl_session* session;
int session_fd = -1;
int done_fd = -1;
int go_fd = -1;       // the read end of the pipe that ends a pause, or -1
bool solver_gone;     // GO_FD ended: nobody is left to go on for

bool told_to_stop() {
  return stop_by_signal || solver_gone || __atomic_load_n(&session->stop, __ATOMIC_RELAXED);
}

void take_figures(CaDiCaL::Solver& solver);
double now();

// While the search runs, its figures go into the session every
// FIGURES_EVERY seconds (taking them costs some 0.2 ms): a solver that
// cannot wait for a stopped engine to come back (cdcl_finish()) kills it
// and takes the last ones.
constexpr double FIGURES_EVERY = 0.1;
double search_start;  // 0 before the search
double figures_due;

void publish_figures(CaDiCaL::Solver& solver, double t) {
  take_figures(solver);
  session->seconds = t - search_start;
  figures_due = t + FIGURES_EVERY;
}

// The conflicts of the search, one per learnt clause: the library tells a
// connected learner of every clause it learns.  Nothing is exported.
class conflict_count : public CaDiCaL::Learner {
 public:
  long long conflicts = 0;
  bool learning(int) override {
    conflicts++;
    return false;
  }
  void learn(int) override {}
};

// Tells the solver of a pause, with the figures so far, and waits for its
// byte: a new limit, or the stop flag.
void pause_search(CaDiCaL::Solver& solver) {
  take_figures(solver);
  __atomic_store_n(&session->pauses, session->pauses + 1, __ATOMIC_RELEASE);
  char byte = 1;
  if (write(done_fd, &byte, 1) != 1) {
    solver_gone = true;
    return;
  }
  for (;;) {
    ssize_t n = read(go_fd, &byte, 1);
    if (n == 1) return;
    if (n == 0 || (n < 0 && errno != EINTR)) {
      solver_gone = true;
      return;
    }
    if (stop_by_signal) return;
  }
}

class stop_flags : public CaDiCaL::Terminator {
 public:
  CaDiCaL::Solver* solver = nullptr;
  const conflict_count* count = nullptr;  // set for a search in turns
  bool terminate() override {
    if (told_to_stop()) return true;
    if (search_start > 0) {
      double t = now();
      if (t >= figures_due) publish_figures(*solver, t);
    }
    if (count) {
      long long limit = __atomic_load_n(&session->turn_conflicts, __ATOMIC_RELAXED);
      if (limit > 0 && count->conflicts >= limit) pause_search(*solver);
    }
    return told_to_stop();
  }
};

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "solver-cdcl: %s\n", what);
  exit(1);
}

// Ends the program when an allocation of `bytes` failed (0: of a size not
// known).  The count goes into the session's header by a write to its
// descriptor, which needs no memory and works before the session is mapped.
// Nothing else runs: what failed to allocate may be the library's state,
// which is not to be taken apart any more.
[[noreturn]] void out_of_memory(size_t bytes) {
  int64_t count = bytes > 0 ? (int64_t)bytes : -1;
  ssize_t written = pwrite(session_fd, &count, sizeof count,
                           (off_t)offsetof(cdcl_session, out_of_memory_bytes));
  (void)written;
  _exit(CDCL_EXIT_OUT_OF_MEMORY);
}

int descriptor(const char* text) {
  char* end;
  errno = 0;
  long fd = strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || errno || fd < -1 || fd > 1 << 20)
    fail("a descriptor argument is not a number");
  return (int)fd;
}

double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

cdcl_session* map_session(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || (size_t)st.st_size < sizeof(cdcl_session))
    fail("the session descriptor holds no session");
  void* p = mmap(nullptr, (size_t)st.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED && errno == ENOMEM) out_of_memory((size_t)st.st_size);
  if (p == MAP_FAILED) fail("cannot map the session");
  cdcl_session* s = (cdcl_session*)p;
  int64_t size = st.st_size;
  if (s->magic != CDCL_SESSION_MAGIC || s->vars < 0 || s->literals < 0 ||
      s->formula_offset < (int64_t)sizeof(cdcl_session) ||
      s->formula_offset + 4 * s->literals > s->model_offset ||
      s->model_offset + s->vars + 1 > size)
    fail("the session is not one of this version");
  return s;
}

// The shared assignment of a descriptor, or null for -1.
shared_assignment* map_area(int fd, const char* what) {
  if (fd < 0) return nullptr;
  errno = 0;
  shared_assignment* area = shared_assignment_map(fd);
  struct stat st;
  if (!area && errno == ENOMEM) out_of_memory(fstat(fd, &st) == 0 ? (size_t)st.st_size : 0);
  if (!area) {
    fprintf(stderr, "solver-cdcl: %s holds no shared assignment\n", what);
    exit(1);
  }
  return area;
}

// The literals that the library takes between two looks at the stop: a
// millisecond or so of its work (it takes a literal in some 100 to 300 ns).
constexpr int64_t LOAD_BATCH = 4096;

// Hands the formula to the library; false when the engine was told to stop
// before the last literal.
bool add_formula(CaDiCaL::Solver& solver) {
  const int32_t* lits = (const int32_t*)((const char*)session + session->formula_offset);
  const int vars = session->vars;
  const int64_t literals = session->literals;
  if (literals > 0 && lits[literals - 1] != 0) fail("the formula's last clause is not ended");
  for (int64_t i = 0; i < literals; i++) {
    if (i % LOAD_BATCH == 0 && told_to_stop()) return false;
    int lit = lits[i];
    if (lit < -vars || lit > vars) fail("a literal of the formula is out of range");
    solver.add(lit);
  }
  return true;
}

// The library prints its figures only as text: its statistics go through
// a memfd put in place of standard output, and the three counts are read
// from their lines ("c conflicts: N ...").
void take_figures(CaDiCaL::Solver& solver) {
  int text = memfd_create("solver-cdcl-statistics", MFD_CLOEXEC);
  int saved = dup(STDOUT_FILENO);
  if (text < 0 || saved < 0) return;
  fflush(stdout);
  dup2(text, STDOUT_FILENO);
  solver.statistics();
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  FILE* in = fdopen(text, "r");
  if (!in) return;
  rewind(in);
  char line[512];
  while (fgets(line, sizeof line, in)) {
    long long value;
    if (sscanf(line, "c conflicts: %lld", &value) == 1)
      session->conflicts = value;
    else if (sscanf(line, "c decisions: %lld", &value) == 1)
      session->decisions = value;
    else if (sscanf(line, "c propagations: %lld", &value) == 1)
      session->propagations = value;
  }
  fclose(in);
}

// Searches in rounds under a conflict limit that doubles from round to
// round.  Before each round, when the session asks for phases, the phases
// of the latest best assignment that the walks published, if it is new.
// After each round without an answer, the engine's view of the assignment
// goes out for the walks: the values it has fixed at the root, and the
// latest best for every other variable (false without a best area), once
// there is a best one to make it from.  The library shows no assignment of
// its search between its calls.
int solve_in_rounds(CaDiCaL::Solver& solver, shared_assignment* best,
                    shared_assignment* latest) {
  const int vars = session->vars;
  unsigned char* phases = (unsigned char*)calloc((size_t)vars + 1, 1);
  unsigned char* view = (unsigned char*)calloc((size_t)vars + 1, 1);
  if (!phases || !view) out_of_memory((size_t)vars + 1);
  uint64_t seen = 0;
  bool fresh = false;  // a best assignment read that no round began from
  long long limit = session->first_conflicts > 0 ? session->first_conflicts : 1000;
  int answer = CDCL_ANSWER_UNKNOWN;
  int unsat;
  while (!told_to_stop()) {
    if (best && shared_assignment_read(best, phases, &seen, &unsat)) fresh = true;
    if (fresh && session->take_phases) {
      for (int v = 1; v <= vars; v++) solver.phase(phases[v] ? v : -v);
      session->phases_taken++;
    }
    fresh = false;
    solver.limit("conflicts", limit > 2000000000 ? 2000000000 : (int)limit);
    answer = solver.solve();
    session->rounds++;
    if (answer != CDCL_ANSWER_UNKNOWN) break;
    if (latest) {
      if (best && shared_assignment_read(best, phases, &seen, &unsat)) fresh = true;
      if (seen != 0 || !best) {
        for (int v = 1; v <= vars; v++) {
          int f = solver.fixed(v);
          view[v] = f ? f > 0 : phases[v];
        }
        shared_assignment_publish(latest, view, 1, -1, 0);
      }
    }
    limit *= 2;
  }
  free(view);
  free(phases);
  return answer;
}

// The search, from the formula in the session to the answer there.  It
// does not return: once the answer is out the program ends at once, and the
// library's solver, which on a large formula takes a tenth of a second and
// more to take apart, goes with the process.
[[noreturn]] void search(shared_assignment* best, shared_assignment* latest) {
  CaDiCaL::Solver& solver = *new CaDiCaL::Solver;
  solver.set("seed", session->seed);
  stop_flags stop;
  stop.solver = &solver;
  conflict_count count;
  if (go_fd >= 0) {
    solver.connect_learner(&count);
    stop.count = &count;
  }
  solver.connect_terminator(&stop);
  if (session->vars > 0) solver.reserve(session->vars);

  int answer = CDCL_ANSWER_UNKNOWN;
  if (add_formula(solver)) {
    search_start = now();
    figures_due = search_start + FIGURES_EVERY;
    if (best || latest) {
      answer = solve_in_rounds(solver, best, latest);
    } else {
      answer = solver.solve();
      session->rounds = 1;
    }
    session->seconds = now() - search_start;
  }
  if (answer == CDCL_ANSWER_SAT) {
    unsigned char* model = (unsigned char*)session + session->model_offset;
    for (int v = 1; v <= session->vars; v++) model[v] = solver.val(v) > 0;
  }
  take_figures(solver);
  session->answer = answer;
  session->stop_signal = stop_by_signal;
  __atomic_store_n(&session->finished, 1, __ATOMIC_RELEASE);
  char byte = 1;
  ssize_t written = write(done_fd, &byte, 1);
  (void)written;
  _exit(0);
}

}  // namespace

// Every allocation of the program and of the library: one that fails ends
// the program with the out-of-memory status instead of a std::bad_alloc,
// which could leave the library's state half changed, or meet a frame that
// lets no exception through and abort the program.
void* operator new(size_t bytes) {
  void* p = malloc(bytes > 0 ? bytes : 1);
  if (!p) out_of_memory(bytes);
  return p;
}
void* operator new[](size_t bytes) { return operator new(bytes); }
// Memory that the caller can do without (the library's sorts ask so for a
// buffer, and sort in place without one) is a null pointer when there is
// none, as the standard's forms give it.
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  return malloc(bytes > 0 ? bytes : 1);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
  return malloc(bytes > 0 ? bytes : 1);
}
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr,
            "usage: solver-cdcl SESSION_FD DONE_FD BEST_FD LATEST_FD GO_FD\n"
            "(started by the solver for --walk=cdcl, not by hand)\n");
    return 2;
  }
  session_fd = descriptor(argv[1]);
  done_fd = descriptor(argv[2]);
  int best_fd = descriptor(argv[3]);
  int latest_fd = descriptor(argv[4]);
  go_fd = descriptor(argv[5]);
  session = map_session(session_fd);
  // Dies with the solver; the solver that started it may already be gone.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  solver_pid = session->parent;
  if (getppid() != solver_pid) return 1;

  struct sigaction action = {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGXCPU}) {
    struct sigaction old;
    // A signal the solver ignores (SIGINT in a background job) stays so.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }

  shared_assignment* best = map_area(best_fd, "the best-assignment descriptor");
  shared_assignment* latest = map_area(latest_fd, "the latest-assignment descriptor");
  if ((best && shared_assignment_vars(best) != session->vars) ||
      (latest && shared_assignment_vars(latest) != session->vars))
    fail("a shared assignment is not of the formula's size");

  // Whatever else throws std::bad_alloc (an array size beyond any memory)
  // is out of memory too, not an abort.
  try {
    search(best, latest);
  } catch (const std::bad_alloc&) {
    out_of_memory(0);
  }
}
