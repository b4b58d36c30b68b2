// The parallel mode: the seeds of one run searched at once by worker
// processes that share one read of the file.
//
// The parent reads the file, propagates the units and builds every listed
// walk, all of which depends on no seed; from then on the store and the
// walks' built lists are never written again.  Each worker is a fork of
// that state (shared copy-on-write, so that it copies only the search
// state it writes) that runs one seed with one entry of the walk list,
// exactly the course of `solver [--walk=W[:SETTINGS]] FILE SEED` with the
// same options.  The parent deals the seeds in order, seed FIRST with each
// listed entry, then FIRST + 1, and so on; an entry that stands k times in
// the list takes k seeds a round, so that no course runs twice.  A worker
// that spends its budgets ends, and a new fork of the untouched state takes
// the next pair, so that every seed starts from the state its single run
// starts from.
//
// Settings.  A walk's build may depend on its settings (the prob walk
// allocates for its restarts or not).  The parent makes and builds one
// instance of each entry of the list that differs in its walk or its
// settings, and every worker of that entry runs on it, so that no worker
// builds anything and every seed starts from the state its single run
// starts from.
//
// The answer.  One word in memory shared with the parent, `owner`, decides
// who writes: the first worker with an answer (a model that passed the
// check, or the walk's proof that there is none) takes it by one atomic
// step and prints "c portfolio: seed N", then the lines its single run
// prints, the lines of the propagation included; the workers hold their
// lines in memory until then.  The parent takes the same word to end the
// run on a signal or the time limit, and for a moment to write a line of
// its own, so that lines never mix and no second status line follows an
// answer.
//
// With the complete engine in the list, the workers may also exchange
// assignments through memory that the parent maps before the first fork
// (cooperation.h); a worker whose course took part names it on its line.
//
// Starting.  The parent forks one worker at a time and looks at its
// signals between two forks, so that the time limit or an ending signal
// that comes while the workers start ends the run at once: with more
// workers than cores, the running workers leave the parent little time to
// fork the rest.  It starts no more workers than the memory available
// holds, by an estimate of what each adds (see worker_bytes()): the first
// pairs of the deal, as many as fit, so that the same options on the same
// machine start the same workers.
//
// The endings.  The parent blocks the ending signals, the time limit, the
// children's endings and the winner's call (SIGUSR1), and takes them one
// at a time, an ending signal before any other that is pending, so that
// it wins over the time limit and a child's end that came with it (the
// kernel hands out the lowest number first: SIGALRM stands below SIGTERM,
// SIGALRM and SIGCHLD below SIGXCPU).  Workers pass SIGINT, SIGTERM and
// SIGXCPU on to the parent, so that a signal to any process of the run
// ends the run, and die with the parent (a parent-death signal, and a look
// right after the fork that the parent is still there).  Every worker is
// reaped before the parent ends.  A worker that fails (out of memory,
// killed by a signal) is reported on a line of its own and not replaced;
// the others go on.
#include "run/parallel.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "base/clock.h"
#include "base/endings.h"
#include "base/output.h"
#include "formula/store.h"
#include "run/cooperation.h"
#include "run/driver.h"
#include "run/options.h"
#include "run/verbose.h"
#include "walks/walk.h"

namespace {

// The values of `owner` besides 1 + the slot of the worker that answers.
constexpr int NOBODY = 0;
constexpr int PARENT_ENDS = -1;    // a signal, the time limit or an error
constexpr int PARENT_WRITES = -2;  // a line of the parent, for a moment

// What a worker publishes between chunks of flips, for -v, and how it
// ended.  Written by one worker, read by the parent and the winner.
enum worker_outcome { RUNNING, SPENT, ANSWERED };
struct worker_figures {
  std::atomic<long long> flips;
  std::atomic<int> tries;   // begun
  std::atomic<int> fewest;  // fewest unsatisfied in the current try
  std::atomic<int> outcome;
  double first_search;      // when the slot's first worker began, 0 before
  char last_line[200];      // the error line of a worker that failed
};

struct shared_run {
  std::atomic<int> owner;
  std::atomic<long long> seeds_begun;
  std::atomic<long long> ended_flips, ended_tries;  // of the reaped workers
};

// The parent's record of a worker.
struct worker {
  pid_t pid;  // 0 when the slot is free
  int seed;
  int entry;     // of the walk list
  size_t bytes;  // the memory it is counted at (worker_bytes())
  bool closed;   // the slot takes no other pair: its worker failed
};

shared_run* shared;
worker_figures* figures;  // one per slot, in the same mapping
worker* workers;
int slots;
int first_seed;
long long pairs;  // seed and entry pairs to deal
long long next_deal;  // the rounds of the list, entry by entry; see deal()
const run_options* options;
pid_t parent_pid;
double search_began;
int my_slot = -1;  // in a worker
int failures;      // workers that failed, forks that failed

const sigset_t& parent_signals() {
  static sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGXCPU, SIGALRM, SIGCHLD, SIGUSR1}) sigaddset(&set, sig);
  return set;
}

// Those of them that end the run by themselves.
const sigset_t& ending_signals() {
  static sigset_t set;
  sigemptyset(&set);
  for (int sig = 1; sig < NSIG; sig++)
    if (is_ending_signal(sig)) sigaddset(&set, sig);
  return set;
}

// The next of the parent's signals within `wait` seconds (0: only looks),
// or -1.  An ending signal goes before the others whenever one is pending,
// whatever its number: it must win over the time limit and over a child's
// end that came with it.
int next_signal(double wait) {
  siginfo_t info;
  struct timespec none = {0, 0};
  int sig = sigtimedwait(&ending_signals(), &info, &none);
  if (sig > 0) return sig;
  struct timespec timeout = {(time_t)wait, (long)((wait - (double)(time_t)wait) * 1e9)};
  sig = sigtimedwait(&parent_signals(), &info, wait > 0 ? &timeout : &none);
  if (is_ending_signal(sig)) return sig;
  // One that came during the wait, together with another (the time limit,
  // a child, the winner) or while the wait was cut short (a stop and
  // SIGCONT end it with EINTR), is taken first as well; what the other one
  // told is read again from the state it left (the children are reaped
  // after every wait, the owner of the answer is read before it).
  int ending = sigtimedwait(&ending_signals(), &info, &none);
  return ending > 0 ? ending : sig;
}

bool list_is_default(const run_options& o) {
  return o.listed_walks == 1 && is_default_walk(o.walk_list[0]) && !o.walk_settings[0][0];
}

// --- the entries of the walk list ------------------------------------------

bool same_entry(const run_options& o, int a, int b) {
  return o.walk_list[a] == o.walk_list[b] && strcmp(o.walk_settings[a], o.walk_settings[b]) == 0;
}

// How often entry k's walk and settings stand in the list, and how many
// times before k.
int copies_of(const run_options& o, int k) {
  int n = 0;
  for (int j = 0; j < o.listed_walks; j++) n += same_entry(o, j, k);
  return n;
}
int copies_before(const run_options& o, int k) {
  int n = 0;
  for (int j = 0; j < k; j++) n += same_entry(o, j, k);
  return n;
}

// The entries that differ: each takes every seed once.
int distinct_entries(const run_options& o) {
  int n = 0;
  for (int k = 0; k < o.listed_walks; k++) n += copies_before(o, k) == 0;
  return n;
}

// "prob" or "prob:norestarts": what --walk takes to run entry k alone.
const char* entry_name(const run_options& o, int k) {
  static char name[96];
  const char* settings = o.walk_settings[k];
  snprintf(name, sizeof name, "%s%s%s", o.walk_list[k]->name, settings[0] ? ":" : "",
           settings);
  return name;
}

// The instance of each entry, built in the parent before the first fork:
// entries of the same walk and settings share one.
walk_state* instances[run_options::MAX_LISTED_WALKS];

// The first entry of the list with the walk and settings of entry k.
int first_same_entry(const run_options& o, int k) {
  for (int j = 0; j < k; j++)
    if (same_entry(o, j, k)) return j;
  return k;
}

// --- figures --------------------------------------------------------------

long long flips_of_all() {
  long long flips = shared->ended_flips.load(std::memory_order_relaxed);
  for (int k = 0; k < slots; k++) flips += figures[k].flips.load(std::memory_order_relaxed);
  return flips;
}

long long tries_of_all() {
  long long tries = shared->ended_tries.load(std::memory_order_relaxed);
  for (int k = 0; k < slots; k++) tries += figures[k].tries.load(std::memory_order_relaxed);
  return tries;
}

int fewest_of_all() {
  int fewest = INT_MAX;
  for (int k = 0; k < slots; k++) {
    int f = figures[k].fewest.load(std::memory_order_relaxed);
    if (f < fewest) fewest = f;
  }
  return fewest;
}

// When the last of the first workers began its search, from the start of
// the run; 0 while one has not.
double all_searching_after() {
  double last = 0;
  for (int k = 0; k < slots; k++) {
    if (figures[k].first_search == 0) return 0;
    if (figures[k].first_search > last) last = figures[k].first_search;
  }
  return last - run_start;
}

double rate(long long flips, double seconds) { return seconds > 0 ? (double)flips / seconds : 0; }

// The summary of -v, before the status line: the answer or what stopped the
// run, then the totals of every worker.
void say_mode_summary(const char* ending) {
  double t = now();
  long long flips = flips_of_all();
  say("c summary: %s", ending);
  say("c summary: seeds begun %lld of %lld, tries %lld, flips %lld, %.0f flips/s",
      shared->seeds_begun.load(), pairs, tries_of_all(), flips,
      rate(flips, t - search_began));
  double all = all_searching_after();
  char began[64] = "";
  if (all > 0) snprintf(began, sizeof began, ", all searching after %.3f s", all);
  say("c summary: %d workers%s, search %.3f s, total %.3f s", slots, began,
      t - search_began, t - run_start);
}

// The lines held before the fork and, in a worker, during its tries.
void write_held_lines() {
  size_t length;
  const char* lines = held_output(&length);
  if (length > 0) write_text(lines, length);
}

// --- a worker --------------------------------------------------------------

volatile sig_atomic_t passed_on;  // an ending signal went to the parent

void forward_to_parent(int sig) {
  int saved = errno;
  kill(parent_pid, sig);
  passed_on = 1;
  errno = saved;
}

// The last line of a worker's own (an error) is kept where the parent reads
// it; a worker whose lines find no room to be held ends.
void keep_last_line(const char* line, size_t length) {
  char* into = figures[my_slot].last_line;
  if (!line) {
    snprintf(into, sizeof figures[my_slot].last_line,
             "c out of memory for the lines held until an answer");
    _exit(255);
  }
  if (length > 0 && line[length - 1] == '\n') length--;
  if (length >= sizeof figures[my_slot].last_line) length = sizeof figures[my_slot].last_line - 1;
  memcpy(into, line, length);
  into[length] = 0;
}

// Between chunks: the figures for -v, and the walk's share of the
// exchange.  A walk that counts no unsatisfied clauses adds no count.
void publish(const walk& w, walk_state* s, int try_number, long long flips) {
  worker_figures& f = figures[my_slot];
  f.flips.store(flips, std::memory_order_relaxed);
  f.tries.store(try_number + 1, std::memory_order_relaxed);
  // A walk that does not count them (the complete engine) counts as none.
  f.fewest.store(w.fewest_unsat ? w.fewest_unsat(s) : INT_MAX, std::memory_order_relaxed);
  share_after_chunk(w, s);
}

// The tests' build makes an answer meet a line of the parent, which no
// timing of a run can be made to do: with SOLVER_TEST_MEET_PARENT_LINE set,
// the parent holds each of its lines for 0.3 s after it wrote it, and a
// worker with an answer first waits (up to 10 s) until a line is out.
void hold_the_parent_line() {
#ifdef SOLVER_TEST_KNOBS
  if (getenv("SOLVER_TEST_MEET_PARENT_LINE")) usleep(300000);
#endif
}
void wait_for_a_parent_line() {
#ifdef SOLVER_TEST_KNOBS
  if (!getenv("SOLVER_TEST_MEET_PARENT_LINE")) return;
  for (int k = 0; k < 10000 && shared->owner.load() != PARENT_WRITES; k++) usleep(1000);
#endif
}

// The first with an answer takes `owner`; a line of the parent that is
// being written is waited for.
bool take_the_answer() {
  wait_for_a_parent_line();
  for (;;) {
    int expected = NOBODY;
    if (shared->owner.compare_exchange_strong(expected, 1 + my_slot)) return true;
    if (expected != PARENT_WRITES) return false;
    sched_yield();
  }
}

[[noreturn]] void run_worker(int slot, int seed, int entry) {
  const walk* w = options->walk_list[entry];
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent_pid) _exit(0);  // the parent died before the line above
  my_slot = slot;
  struct sigaction forward = {};
  forward.sa_handler = forward_to_parent;
  forward.sa_flags = SA_RESTART;
  sigemptyset(&forward.sa_mask);
  catch_ending_signals(forward);
  signal(SIGALRM, SIG_DFL);
  sigprocmask(SIG_UNBLOCK, &parent_signals(), nullptr);
  hold_output(keep_last_line);

  run_options o = *options;
  o.walk = w;
  walk_state* s = instances[entry];
  bool sharing = join_sharing(*w, s);
  report_progress_to(o.verbose || sharing ? publish : nullptr);
  w->seed(s, (unsigned)seed);
  worker_figures& f = figures[slot];
  if (f.first_search == 0) f.first_search = now();
  tries_result result = run_tries(o, *w, s);
  if (w->end) w->end(s);
  // A worker without an answer that passed on an ending signal (its
  // engine's own, say) leaves the ending to the parent, which stops every
  // worker: its own end, failed or spent, could reach the parent first.
  if (passed_on && result != FOUND_MODEL && result != NO_MODEL)
    for (;;) pause();
  if (result == FAILED) {
    // The walk cannot go on (its engine is missing, say): the parent
    // reports the line and does not deal this slot another seed.
    const char* line = w->failure(s);
    keep_last_line(line, strlen(line));
    _exit(255);
  }
  if (result != FOUND_MODEL && result != NO_MODEL) {
    f.outcome.store(SPENT);
    _exit(0);
  }
  f.outcome.store(ANSWERED);
  if (!take_the_answer()) _exit(0);
  kill(parent_pid, SIGUSR1);  // the others are stopped at once
  stop_holding_output();
  begin_output();
  say_portfolio_line(o, seed, entry, course_was_shared(*w));
  write_held_lines();
  if (o.verbose) {
    char ending[160];
    if (list_is_default(o))
      snprintf(ending, sizeof ending, "seed %d answered", seed);
    else
      snprintf(ending, sizeof ending, "seed %d walk %s answered", seed, entry_name(o, entry));
    say_mode_summary(ending);
    if (w->summary_line) say_comment_lines(w->summary_line(s));
    if (const char* line = sharing_summary(*w)) say("c %s", line);
  }
  assignment model = w->model(s);
  int status = result == FOUND_MODEL ? answer(o, "s SATISFIABLE", 10, 0, &model)
                                     : answer(o, "s UNSATISFIABLE", 20, 0, nullptr);
  end_output();
  _exit(finish_output(status));
}

// --- the parent -----------------------------------------------------------

// A line of the parent's own, unless a worker's answer is going out.
__attribute__((format(printf, 1, 2))) void parent_say(const char* format, ...) {
  int expected = NOBODY;
  if (!shared->owner.compare_exchange_strong(expected, PARENT_WRITES)) return;
  char line[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (n > (int)sizeof line - 2) n = (int)sizeof line - 2;
  line[n] = '\n';
  // A failed write ends the process with its error line (output.cc): the
  // workers go with it by their parent-death signal.
  write_text(line, (size_t)n + 1);
  hold_the_parent_line();
  shared->owner.store(NOBODY);
}

// " walk W" in the parent's lines when the list is not the default alone.
const char* walk_words(int entry) {
  static char words[128];
  if (list_is_default(*options)) return "";
  snprintf(words, sizeof words, " walk %s", entry_name(*options, entry));
  return words;
}

long long last_seed;
long long rounds;  // of the list, until no entry has a seed left

// The next seed and entry.  Round r gives entry k the seed FIRST + r * c + b,
// where c is how often k's walk and settings stand in the list and b how
// often before k: with every entry once, seed FIRST + r to each.  A pair
// beyond the last seed is passed over.
bool deal(int* seed, int* entry) {
  int n = options->listed_walks;
  for (; next_deal < rounds * n; next_deal++) {
    int k = (int)(next_deal % n);
    long long s = first_seed + next_deal / n * copies_of(*options, k) + copies_before(*options, k);
    if (s > last_seed) continue;
    next_deal++;
    *seed = (int)s;
    *entry = k;
    return true;
  }
  return false;
}

// --- the memory of the workers ----------------------------------------------

// What one worker of entry k adds to the memory in use, estimated from the
// formula before any worker runs.  A worker shares the store and the built
// lists with the parent and writes its search state: a walk that flips
// (or chooses one) writes arrays per variable, clause and literal, which
// on planted and uniform 3-SAT and 7-SAT files of 30,000 to 1,000,000
// variables took 1.3 to 3 times less than this counts; a walk with a
// process of its own (the complete engine) adds the engine with the
// formula loaded, which took 40 to 55 bytes a literal once loaded and grew
// with its learnt clauses (133 MB, then 200 MB after 10 s, on 2.6 million
// literals).  Each process adds its own pages besides.
size_t worker_bytes(int entry) {
  const walk* w = options->walk_list[entry];
  double vars = num_vars, clauses = num_clauses, literals = (double)clause_codes_used;
  double bytes = 1 << 20;
  if (w->flips || w->chooses) bytes += 32 * vars + 24 * clauses + 4 * literals;
  if (w->end) bytes += (16 << 20) + 64 * (vars + clauses + literals);
  return (size_t)bytes;
}

size_t entry_bytes[run_options::MAX_LISTED_WALKS];  // worker_bytes() of each entry
size_t memory_for_workers = SIZE_MAX;  // what the workers may take together
size_t memory_reserved;                // the bytes of the running workers

// The memory available in bytes, as /proc/meminfo gives it, or 0 when it
// cannot tell.  The tests' build takes a figure in kB from
// SOLVER_TEST_MEMORY_AVAILABLE instead, to try the bound without filling
// the machine.
size_t memory_available() {
#ifdef SOLVER_TEST_KNOBS
  if (const char* kb = getenv("SOLVER_TEST_MEMORY_AVAILABLE")) return (size_t)atoll(kb) << 10;
#endif
  FILE* in = fopen("/proc/meminfo", "r");
  if (!in) return 0;
  char line[256];
  unsigned long long kb = 0;
  while (fgets(line, sizeof line, in))
    if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) break;
  fclose(in);
  return (size_t)kb << 10;
}

// Whether a worker of the entry may start beside those that run: the first
// always may.
bool fits(int running, int entry) {
  return running == 0 || memory_reserved + entry_bytes[entry] <= memory_for_workers;
}

// How many of the first pairs of the deal the memory available holds, at
// least one: the workers that start.  They may take seven eighths of it
// together; the rest is left to the system and the parent.  `available`
// and `counted` get the memory available and what the starting workers
// are counted at.
int workers_that_fit(size_t* available, size_t* counted) {
  for (int k = 0; k < options->listed_walks; k++) entry_bytes[k] = worker_bytes(k);
  *available = memory_available();
  if (*available == 0) return slots;  // the bound is not known: none
  memory_for_workers = *available - *available / 8;
  long long dealt_before = next_deal;
  int n = 0, seed, entry;
  while (n < slots && deal(&seed, &entry)) {
    if (n > 0 && *counted + entry_bytes[entry] > memory_for_workers) break;
    *counted += entry_bytes[entry];
    n++;
  }
  next_deal = dealt_before;
  return n;
}

// Starts the next seed and entry in the slot, unless the memory left cannot
// hold it, and then the pair waits for a worker to end; false when none
// started (none is left, it waits, or the fork failed, which is reported
// and closes the slot).
bool start_worker(int slot, int running) {
  long long dealt = shared->seeds_begun.load();
  int seed, entry;
  long long dealt_before = next_deal;
  if (dealt >= pairs || !deal(&seed, &entry)) return false;
  if (!fits(running, entry)) {
    next_deal = dealt_before;
    return false;
  }
  worker_figures& f = figures[slot];
  f.flips = 0;
  f.tries = 0;
  f.fewest = INT_MAX;
  f.outcome = RUNNING;
  f.last_line[0] = 0;
  shared->seeds_begun.store(dealt + 1);
  fflush(stdout);  // nothing of the parent's is written twice
  pid_t pid = fork();
  if (pid == 0) run_worker(slot, seed, entry);
  if (pid < 0) {
    failures++;
    workers[slot].closed = true;
    parent_say("c portfolio: seed %d%s: cannot start a worker: %s", seed, walk_words(entry),
               strerror(errno));
    return false;
  }
  workers[slot] = {pid, seed, entry, entry_bytes[entry], false};
  memory_reserved += entry_bytes[entry];
  return true;
}

int slot_of(pid_t pid) {
  for (int k = 0; k < slots; k++)
    if (workers[k].pid == pid) return k;
  return -1;
}

void kill_workers_but(int spared) {
  for (int k = 0; k < slots; k++)
    if (workers[k].pid > 0 && k != spared) kill(workers[k].pid, SIGKILL);
}

// Waits for every worker that is left.
void reap_all() {
  for (int k = 0; k < slots; k++) {
    if (workers[k].pid <= 0) continue;
    int status;
    while (waitpid(workers[k].pid, &status, 0) < 0 && errno == EINTR) {
    }
    workers[k].pid = 0;
  }
}

// The end of a run without an answer: the summary and the status line.
void say_no_answer(const char* ending) {
  if (options->verbose) say_mode_summary(ending);
  say_last("s UNKNOWN");
}

struct run_state {
  int winner_status = -1;   // the winner's wait status, once it ended
  int pending_signal = 0;   // an ending signal that came while it printed
  bool winner_seen = false;
  int running = 0;
};

// A worker that ended: the winner's ending is kept, a spent seed makes room
// for the next one (start_next()), a failure is reported.
void worker_ended(run_state& run, int slot, int status) {
  worker& wk = workers[slot];
  worker_figures& f = figures[slot];
  wk.pid = 0;
  memory_reserved -= wk.bytes;
  run.running--;
  shared->ended_flips += f.flips.exchange(0);
  shared->ended_tries += f.tries.exchange(0);
  f.fewest = INT_MAX;
  int owner = shared->owner.load();
  if (owner == 1 + slot) {
    run.winner_status = status;
    return;
  }
  if (owner != NOBODY) return;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && f.outcome.load() == SPENT) return;
  failures++;
  wk.closed = true;
  if (WIFSIGNALED(status))
    parent_say("c portfolio: seed %d%s: the worker was killed by signal %d (%s)", wk.seed,
               walk_words(wk.entry), WTERMSIG(status), strsignal(WTERMSIG(status)));
  else if (f.last_line[0])
    parent_say("c portfolio: seed %d%s: the worker failed: %s", wk.seed, walk_words(wk.entry),
               f.last_line);
  else
    parent_say("c portfolio: seed %d%s: the worker ended with status %d", wk.seed,
               walk_words(wk.entry), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// Starts one worker in the first free slot, while no answer is out: one a
// call, so that the signals are looked at between two forks.
bool start_next(run_state& run) {
  if (shared->owner.load() != NOBODY) return false;
  for (int k = 0; k < slots; k++) {
    if (workers[k].pid != 0 || workers[k].closed) continue;
    if (!start_worker(k, run.running)) return false;
    run.running++;
    return true;
  }
  return false;
}

void reap_ended(run_state& run) {
  for (;;) {
    int status;
    pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    int slot = slot_of(pid);
    if (slot >= 0) worker_ended(run, slot, status);
  }
}

// The parent ends the run itself: no worker may answer any more.
bool take_the_end() {
  int expected = NOBODY;
  return shared->owner.compare_exchange_strong(expected, PARENT_ENDS) ||
         expected == PARENT_ENDS;
}

// The end after a winner: its exit status becomes the run's, and an ending
// signal that came while it printed ends the run after its answer.
int after_the_winner(const run_state& run) {
  int status = run.winner_status;
  int answer_status = 255;
  if (WIFEXITED(status)) {
    answer_status = WEXITSTATUS(status);
  } else {
    int sig = WTERMSIG(status);
    if (sig == SIGPIPE) end_run_by_signal(sig);  // as the winner's own output ended
    fprintf(stderr, "c error: the answering worker was killed by signal %d (%s)\n", sig,
            strsignal(sig));
  }
  if (run.pending_signal) end_run_by_signal(run.pending_signal);
  return answer_status;
}

// The end by an ending signal or the time limit, unless a worker's answer
// is going out: true when the run ended (the caller returns `*status`).
bool end_by(run_state& run, int sig, int* status) {
  if (!take_the_end()) {
    // A worker's answer is going out: it is finished first.
    if (sig != SIGALRM && !run.pending_signal) run.pending_signal = sig;
    return false;
  }
  kill_workers_but(-1);
  reap_all();
  char ending[64];
  if (sig == SIGALRM)
    snprintf(ending, sizeof ending, "stopped by the time limit");
  else
    snprintf(ending, sizeof ending, "stopped by signal %d", sig);
  say_no_answer(ending);
  if (sig != SIGALRM) end_run_by_signal(sig);
  *status = 0;
  return true;
}

int wait_for_the_end() {
  run_state run;
  double next_progress = now() + 1.0;
  int status;
  for (;;) {
    int owner = shared->owner.load();
    if (owner > 0 && !run.winner_seen) {
      run.winner_seen = true;
      note_status_printed();  // the answer's status line is the winner's
      kill_workers_but(owner - 1);
    }
    bool started = start_next(run);
    if (run.running == 0) break;
    double t = now();
    if (options->verbose && owner == NOBODY && t >= next_progress) {
      long long flips = flips_of_all();
      int fewest = fewest_of_all();
      parent_say("c progress: seeds begun %lld, workers %d, flips %lld, %.0f flips/s, "
                 "fewest unsat %d, %.1f s",
                 shared->seeds_begun.load(), run.running, flips,
                 rate(flips, t - search_began), fewest == INT_MAX ? -1 : fewest,
                 t - run_start);
      next_progress = t + 1.0;
    }
    // While workers start, only a look before the next fork.
    double wait = started ? 0 : options->verbose ? next_progress - t : 1.0;
    if (!started && wait < 0.001) wait = 0.001;
    int sig = next_signal(wait);
    if ((is_ending_signal(sig) || sig == SIGALRM) && end_by(run, sig, &status)) return status;
    reap_ended(run);
  }
  // An ending signal that came with the last worker's end still wins.
  int sig = next_signal(0);
  if (run.winner_status != -1) {
    if (is_ending_signal(sig) && !run.pending_signal) run.pending_signal = sig;
    return after_the_winner(run);
  }
  if (is_ending_signal(sig) && end_by(run, sig, &status)) return status;
  if (!take_the_end()) return after_the_winner(run);  // not reached: the winner ended
  if (failures > 0 && shared->seeds_begun.load() < pairs) {
    say_last("c error: no worker is left to search (see the lines above)");
    return 255;
  }
  say_no_answer("every seed ended without an answer");
  return 0;
}

}  // namespace

int first_parallel_seed(const run_options& o) {
  return o.seeds_given ? o.seeds_first : o.seed;
}

void say_portfolio_line(const run_options& o, int seed, int entry, bool shared) {
  if (list_is_default(o))
    say("c portfolio: seed %d", seed);
  else
    say("c portfolio: seed %d walk %s%s", seed, entry_name(o, entry), shared ? ", shared" : "");
}

namespace {

// The builds of the entries of walks that build apart (walk.h), one after
// the other.
void build_apart(const run_options& o) {
  for (int k = 0; k < o.listed_walks; k++)
    if (first_same_entry(o, k) == k && o.walk_list[k]->builds_apart)
      o.walk_list[k]->build(instances[k]);
}

void* build_apart_thread(void* o) {
  build_apart(*(const run_options*)o);
  return nullptr;
}

// Every entry's instance, built once: one per walk and settings.  The
// walks that build apart build in a thread of their own beside the others,
// so that the workers start after the longest of the builds rather than
// after all of them; a build draws nothing, so when it runs changes
// nothing in it.  The thread takes no signal: they stay the main thread's.
void build_entries(const run_options& o) {
  bool apart = false, beside = false;
  for (int k = 0; k < o.listed_walks; k++) {
    int first = first_same_entry(o, k);
    instances[k] = first < k ? instances[first] : o.walk_list[k]->create(o.walk_settings[k]);
    if (first == k) (o.walk_list[k]->builds_apart ? apart : beside) = true;
  }
  pthread_t thread;
  bool threaded = false;
  if (apart && beside) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    threaded = pthread_create(&thread, nullptr, build_apart_thread, (void*)&o) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  for (int k = 0; k < o.listed_walks; k++)
    if (first_same_entry(o, k) == k && !o.walk_list[k]->builds_apart)
      o.walk_list[k]->build(instances[k]);
  if (threaded)
    pthread_join(thread, nullptr);
  else
    build_apart(o);
}

// Before the fork, an error line lets the held lines out first, as a single
// run would have printed them.
void let_out_held(const char*, size_t) {
  stop_holding_output();
  write_held_lines();
}

// An answer found before the fork (an empty clause, a refutation by unit
// propagation) is the first seed's: its "c portfolio:" line, then the
// lines held so far, then the answer.
int answer_before_workers(const run_options& o, const char* reason) {
  begin_output();
  stop_holding_output();
  say_portfolio_line(o, first_parallel_seed(o), 0);
  write_held_lines();
  int status = answer_no_model(o, reason);
  end_output();
  return status;
}

}  // namespace

int run_parallel(const run_options& o) {
  int status = read_instance(o);
  if (status >= 0) return status;
  if (const char* line = empty_clause_line()) return answer_before_workers(o, line);
  // The lines of the propagation belong to every seed's run: they are kept
  // until a worker answers.
  hold_output(let_out_held);
  if (propagate_refutes())
    return answer_before_workers(o, o.verbose ? "c unit propagation refutes the formula" : nullptr);
  // Nothing before the first try draws a random number: one build serves
  // every seed.
  build_entries(o);

  options = &o;
  first_seed = first_parallel_seed(o);
  long long last = o.seeds_given ? o.seeds_last : INT_MAX;
  last_seed = last;
  long long seeds = last - first_seed + 1;
  pairs = seeds * distinct_entries(o);
  // The entries that stand once take a seed every round: as many rounds
  // as seeds are enough for all.
  rounds = seeds;
  next_deal = 0;
  int jobs = o.jobs == 0 ? usable_cores() : o.jobs;
  slots = pairs < jobs ? (int)pairs : jobs;
  parent_pid = getpid();
  int asked = slots;
  size_t available = 0, counted = 0;
  slots = workers_that_fit(&available, &counted);

  size_t bytes = sizeof(shared_run) + (size_t)slots * sizeof(worker_figures);
  void* area = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  workers = (worker*)calloc((size_t)slots, sizeof(worker));
  if (area == MAP_FAILED || !workers) {
    say_last("c out of memory: %zu bytes for the workers' shared figures", bytes);
    return 255;
  }
  shared = new (area) shared_run();
  figures = (worker_figures*)(shared + 1);
  for (int k = 0; k < slots; k++) new (&figures[k]) worker_figures();

  // The workers print the held lines; the parent's own go out.
  stop_holding_output();
  if (!prepare_sharing(o)) return 255;
  if (o.verbose) {
    for (int k = 0; k < o.listed_walks; k++)
      if (first_same_entry(o, k) == k && o.walk_list[k]->verbose_line)
        say("c %s", o.walk_list[k]->verbose_line(instances[k]));
    say("c portfolio: %d workers, seeds %d..%lld, %lld seed and walk pairs", asked,
        first_seed, last, pairs);
    if (slots < asked)
      say("c portfolio: starting %d of %d workers: the memory available holds %d (about "
          "%.1f MB each, of %.0f MB available)",
          slots, asked, slots, (double)counted / slots / 1048576, (double)available / 1048576);
    if (o.left_out)
      say("c portfolio: the default list leaves out %s: %s", o.left_out->name,
          o.left_out->unavailable());
    if (sharing_directions(o))
      say("c portfolio: the engine and the walks share %s", sharing_name(sharing_directions(o)));
  }
  sigprocmask(SIG_BLOCK, &parent_signals(), nullptr);
  search_began = now();
  return wait_for_the_end();
}
