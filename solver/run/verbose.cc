// The comment lines of a verbose run and the figures behind them: the
// header, the instance, the progress about once a second and the summary
// before the status line.  Memory is the resident size that /proc shows
// (VmRSS, and its peak VmHWM), time both wall-clock and CPU.
//
// The summary is also written by the ending of a run that a signal or the
// time limit stops while it reads or prepares the instance: there it is
// made inside a signal handler, so it is formatted here without stdio and
// its figures are read with plain system calls.
#include "run/verbose.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/endings.h"
#include "base/output.h"
#include "formula/store.h"
#include "run/options.h"
#include "walks/walk.h"

double run_start;

namespace {

double search_start, last_progress;
volatile sig_atomic_t summary_wanted, summary_out;

// The figures of the tries: how many began, the flips of those that
// ended, and the fewest unsatisfied clauses of any of them.
int tries_begun;
long long flips_ended;
bool in_try;  // a try has begun and not ended: its flips are the driver's step
int fewest = -1;  // -1 before the first try
int fewest_try;
long long fewest_flips;
bool fewest_exact;

double seconds_of(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double per_second(long long flips, double seconds) {
  return seconds > 0 ? (double)flips / seconds : 0;
}

const char* plural(long long n, const char* one, const char* more) {
  return n == 1 ? one : more;
}

// The number after "NAME:" at the start of a line of the text, or -1.
long long field_kb(const char* text, const char* name) {
  size_t length = strlen(name);
  for (const char* line = text; line; line = strchr(line, '\n')) {
    if (*line == '\n') line++;
    if (strncmp(line, name, length) != 0) continue;
    const char* p = line + length;
    while (*p == ' ' || *p == '\t') p++;
    long long value = 0;
    if (*p < '0' || *p > '9') return -1;
    while (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
    return value;
  }
  return -1;
}

// Text with numbers appended without stdio, safe inside a signal handler.
struct text_buffer {
  char text[1024];
  size_t length = 0;
  void add(const char* s) {
    while (*s && length + 1 < sizeof text) text[length++] = *s++;
    text[length] = 0;
  }
  void add_integer(long long n) {
    char digits[24];
    int k = 0;
    bool negative = n < 0;
    unsigned long long u = negative ? 0ull - (unsigned long long)n : (unsigned long long)n;
    do digits[k++] = (char)('0' + u % 10); while ((u /= 10) != 0);
    if (negative) digits[k++] = '-';
    char shown[24];
    for (int i = 0; i < k; i++) shown[i] = digits[k - 1 - i];
    shown[k] = 0;
    add(shown);
  }
  // A number of at least 0 with `decimals` places, rounded.
  void add_fixed(double x, int decimals) {
    long long scale = 1;
    for (int i = 0; i < decimals; i++) scale *= 10;
    if (!(x >= 0)) x = 0;
    if (x > 1e15) x = 1e15;
    long long n = (long long)(x * (double)scale + 0.5);
    add_integer(n / scale);
    if (decimals == 0) return;
    add(".");
    char fraction[24];
    long long rest = n % scale;
    for (int i = decimals - 1; i >= 0; i--, rest /= 10) fraction[i] = (char)('0' + rest % 10);
    fraction[decimals] = 0;
    add(fraction);
  }
};

text_buffer summary_text;

// The summary's lines; `stop` is the signal that stopped the run, 0 for
// none.
void make_summary(int stop) {
  text_buffer& b = summary_text;
  b.length = 0;
  b.text[0] = 0;
  double t = seconds_of(CLOCK_MONOTONIC);
  double searched = search_start > 0 ? t - search_start : 0;
  if (stop == SIGALRM) {
    b.add("c summary: stopped by the time limit\n");
  } else if (stop) {
    b.add("c summary: stopped by signal ");
    b.add_integer(stop);
    b.add("\n");
  }
  b.add("c summary: tries ");
  b.add_integer(tries_begun);
  b.add(", flips ");
  b.add_integer(flips_ended);
  b.add(", ");
  b.add_fixed(per_second(flips_ended, searched), 0);
  b.add(" flips/s\n");
  if (fewest >= 0) {
    b.add("c summary: fewest unsatisfied ");
    b.add_integer(fewest);
    b.add(", in try ");
    b.add_integer(fewest_try);
    b.add(fewest_exact ? " after " : " within ");
    b.add_integer(fewest_flips);
    b.add(plural(fewest_flips, " flip\n", " flips\n"));
  }
  b.add("c summary: search ");
  b.add_fixed(searched, 3);
  b.add(" s, total ");
  b.add_fixed(t - run_start, 3);
  b.add(" s, CPU ");
  b.add_fixed(seconds_of(CLOCK_PROCESS_CPUTIME_ID), 3);
  b.add(" s, peak resident memory ");
  b.add_fixed(resident_memory().peak_mb, 1);
  b.add(" MB\n");
}

}  // namespace

resident resident_memory() {
  resident r = {0, 0};
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return r;
  char text[8192];
  size_t length = 0;
  for (ssize_t n; length + 1 < sizeof text &&
                  (n = read(fd, text + length, sizeof text - 1 - length)) != 0;) {
    if (n < 0) break;
    length += (size_t)n;
  }
  close(fd);
  text[length] = 0;
  long long current = field_kb(text, "VmRSS:"), peak = field_kb(text, "VmHWM:");
  if (current > 0) r.current_mb = (double)current / 1024;
  if (peak > 0) r.peak_mb = (double)peak / 1024;
  return r;
}

namespace {
const char* summary_at_ending(int sig, size_t* length);
}  // namespace

void verbose_begin_run() {
  write_at_endings(summary_at_ending);
  run_start = seconds_of(CLOCK_MONOTONIC);
  search_start = last_progress = 0;
  summary_wanted = 0;
  summary_out = 0;
  tries_begun = 0;
  flips_ended = 0;
  in_try = false;
  fewest = -1;
}

void say_header(const run_options& o) {
  summary_wanted = 1;
  const walk& w = *o.walk;  // the single run's, the list's first
  say("c %s", version_text());
  for (int k = 0; k < o.listed_walks; k++) {
    bool named_before = false;  // a walk that stands twice in the list
    for (int j = 0; j < k; j++) named_before = named_before || o.walk_list[j] == o.walk_list[k];
    if (!named_before) say("c walk %s: %s", o.walk_list[k]->name, o.walk_list[k]->description);
  }
  char limit[64] = "no time limit";
  if (o.time_limit > 0) snprintf(limit, sizeof limit, "time limit %g s", o.time_limit);
  // In the mode's list, the budgets of the walks that have them.
  bool budgets = false;
  for (int k = 0; k < o.listed_walks; k++) budgets = budgets || o.walk_list[k]->flips;
  if (budgets)
    say("c at most %d %s of %d %s%s, %s", o.tries, plural(o.tries, "try", "tries"), o.cutoff,
        plural(o.cutoff, "flip", "flips"), w.flips ? "" : " for the walks that flip",
        limit);
  else
    say("c no flip budgets for this walk, %s", limit);
}

void say_instance(const char* file) {
  long long literals = 0;
  int longest = 0;
  for (int c = 0; c < num_clauses; c++) {
    literals += clause_length(c);
    if (clause_length(c) > longest) longest = clause_length(c);
  }
  say("c read %s in %.3f s", shown_path(file), seconds_of(CLOCK_MONOTONIC) - run_start);
  say("c variables %d, clauses %d, literals %lld, longest clause %d, "
      "unit clauses %d",
      num_vars, num_clauses, literals, longest, unitclause_queue_end_pointer);
  resident memory = resident_memory();
  say("c resident memory %.1f MB, peak %.1f MB", memory.current_mb, memory.peak_mb);
}

void note_search_start(double t) { search_start = last_progress = t; }

// The fewest of the current try as the walk keeps it; when it is below the
// fewest so far, where it was reached: exactly at the start of a try or
// when the walk says, else within the flips made so far.
static void note_fewest(const walk& w, walk_state* s, bool try_start, int step) {
  if (!w.fewest_unsat) return;  // a walk that does not count them
  int f = w.fewest_unsat(s);
  if (fewest >= 0 && f >= fewest) return;
  fewest = f;
  fewest_try = tries_begun;
  int known = try_start ? 0 : w.fewest_step ? w.fewest_step(s) : -1;
  fewest_exact = known >= 0;
  fewest_flips = known >= 0 ? known : step;
}

void note_try_start(const walk& w, walk_state* s, bool verbose) {
  tries_begun++;
  in_try = true;
  if (verbose) note_fewest(w, s, true, 0);
}

void note_try_end(int flips) {
  flips_ended += flips;
  in_try = false;
}

long long flips_so_far(int step) { return flips_ended + (in_try ? step : 0); }

void note_chunk(const walk& w, walk_state* s, double t, int step) {
  note_fewest(w, s, false, step);
  if (t - last_progress < 1.0) return;
  last_progress = t;
  if (!w.flips && w.conflicts) {
    // An engine: its conflicts, where a walk's flips stand.
    long long conflicts = w.conflicts(s);
    say("c progress: try %d, conflicts %lld, %.0f conflicts/s, %.1f s, resident memory %.1f MB",
        tries_begun, conflicts, per_second(conflicts, t - search_start), t - run_start,
        resident_memory().current_mb);
    return;
  }
  long long flips = flips_so_far(step);
  char fewest_now[48] = "";
  if (w.fewest_unsat)
    snprintf(fewest_now, sizeof fewest_now, ", fewest unsat %d", w.fewest_unsat(s));
  say("c progress: try %d, flips %lld, %.0f flips/s%s, %.1f s, resident memory %.1f MB",
      tries_begun, flips, per_second(flips, t - search_start), fewest_now, t - run_start,
      resident_memory().current_mb);
}

void say_summary(int stop, const walk* w, walk_state* s) {
  summary_out = 1;
  make_summary(stop);
  write_text(summary_text.text, summary_text.length);
  if (w && w->summary_line) say_comment_lines(w->summary_line(s));
}

namespace {

const char* summary_at_ending(int sig, size_t* length) {
  if (!summary_wanted || summary_out) return nullptr;
  summary_out = 1;
  make_summary(sig);
  *length = summary_text.length;
  return summary_text.text;
}

}  // namespace
