// How a run ends other than by its answer, and whether its output arrived.
//
// SIGINT, SIGTERM and SIGXCPU, the signals that users and time-limited
// harnesses send, end the run with the line "s UNKNOWN" unless a status
// line is already out, and then by the signal itself, so that the caller
// sees what stopped the run (without a core file).  The time limit of --time is a SIGALRM that
// ends the run the same way but by a normal exit with status 0.  Output is
// written in whole regions (a report, a status line with its model); a
// signal that arrives inside one waits until it is complete, so that no
// line is ever cut.  Every region flushes standard output before it ends,
// so the handler's write() cannot overtake buffered text.
//
// While the tries run, the time limit (and, when asked, the ending
// signals) only raise a flag that the search reads between chunks of
// flips, so that the run can say how far it came before its last line.
//
// A write to standard output that fails ends the run at once with status
// 255 and one line on standard error, never with success; one in the last
// lines of a signal's ending is remembered for that ending.
#include "base/endings.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>

#include "base/output.h"

namespace {

ending_lines_hook ending_lines;
volatile sig_atomic_t output_depth;
volatile sig_atomic_t pending_signal;
volatile sig_atomic_t status_printed;
volatile sig_atomic_t searching;
volatile sig_atomic_t stop_on_endings;
volatile sig_atomic_t stop_signal;
volatile sig_atomic_t output_errno;  // of the first failed write, 0 for none
volatile sig_atomic_t output_failed;

const int ending_signals[] = {SIGINT, SIGTERM, SIGXCPU};

// The text of an error number, safe to take inside a signal handler: the
// table behind it is static.
const char* error_text(int err) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
  const char* text = strerrordesc_np(err);
  if (text) return text;
#endif
  (void)err;
  return "write error";
}

void write_error_line(int err) {
  static const char head[] = "c error: cannot write the output";
  const char* reason = err ? error_text(err) : nullptr;
  ssize_t ignored = write(STDERR_FILENO, head, sizeof head - 1);
  if (reason) {
    ignored = write(STDERR_FILENO, ": ", 2);
    ignored = write(STDERR_FILENO, reason, strlen(reason));
  }
  ignored = write(STDERR_FILENO, "\n", 1);
  (void)ignored;
}

bool write_whole(const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      note_output_error(n < 0 ? errno : EIO);
      return false;
    }
    text += n;
    length -= (size_t)n;
  }
  return true;
}

[[noreturn]] void end_by_signal(int sig) {
  // A further signal waits: this ending is the run's last word.
  output_depth = output_depth + 1;
  if (!status_printed) {
    size_t length;
    if (const char* summary = ending_lines ? ending_lines(sig, &length) : nullptr)
      write_whole(summary, length);
    static const char line[] = "s UNKNOWN\n";
    write_whole(line, sizeof line - 1);
    status_printed = 1;
  }
  if (sig == SIGALRM) {  // the time limit: a normal ending
    if (output_failed) {
      write_error_line(output_errno);
      _exit(255);
    }
    _exit(0);
  }
  // The caller sees the signal, but no core file: SIGXCPU's default action
  // would write one wherever core dumps are enabled, at every CPU limit.
  struct rlimit core;
  if (getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &core);
  }
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // only if the default action did not end the process
}

// The time limit's SIGALRM gives way to an ending signal that waits beside
// it (blocked while this handler runs): the kernel hands the lower number
// over first, and SIGALRM's 14 comes before SIGTERM's 15 and SIGXCPU's 24.
int outranking(int sig) {
  sigset_t pending;
  if (sig != SIGALRM || sigpending(&pending) != 0) return sig;
  for (int s : ending_signals)
    if (sigismember(&pending, s) == 1) return s;
  return sig;
}

void on_signal(int sig) {
  // Once an answer or an error line is out, the run ends by its own way
  // and status; the time limit has nothing left to stop.
  if (sig == SIGALRM && status_printed) return;
  int saved = errno;
  sig = outranking(sig);
  if (searching && (sig == SIGALRM || stop_on_endings)) {
    if (!stop_signal || stop_signal == SIGALRM) stop_signal = sig;
    errno = saved;
    return;
  }
  if (output_depth > 0) {
    // An ending signal outranks the time limit.
    if (!pending_signal || pending_signal == SIGALRM) pending_signal = sig;
    errno = saved;
    return;
  }
  end_by_signal(sig);
}

struct sigaction ending_action() {
  struct sigaction action = {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : ending_signals) sigaddset(&action.sa_mask, sig);
  sigaddset(&action.sa_mask, SIGALRM);
  return action;
}

// A closed descriptor 1 or 2 gets /dev/null, opened so that writes to
// standard output fail (and are reported) while those to standard error
// vanish; either way no file that the run opens later can take its place.
void guard_descriptor(int fd, int flags) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  int null_fd = open("/dev/null", flags);
  if (null_fd >= 0 && null_fd != fd) {
    dup2(null_fd, fd);
    close(null_fd);
  }
}

}  // namespace

void write_at_endings(ending_lines_hook hook) { ending_lines = hook; }

void install_signal_endings() {
  guard_descriptor(STDOUT_FILENO, O_RDONLY);
  guard_descriptor(STDERR_FILENO, O_WRONLY);
  catch_ending_signals(ending_action());
}

bool is_ending_signal(int sig) {
  for (int s : ending_signals)
    if (sig == s) return true;
  return false;
}

void catch_ending_signals(const struct sigaction& action) {
  // A signal that the caller set to be ignored (a shell does so for SIGINT
  // in background jobs) stays ignored.
  for (int sig : ending_signals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    sigaction(sig, &action, nullptr);
  }
}

void begin_output() { output_depth = output_depth + 1; }

void end_output() {
  output_depth = output_depth - 1;
  if (output_depth > 0 || !pending_signal) return;
  int sig = pending_signal;
  pending_signal = 0;
  if (sig == SIGALRM && status_printed) return;  // as in on_signal()
  end_by_signal(sig);
}

void note_status_printed() { status_printed = 1; }

void arm_time_limit(double seconds) {
  struct sigaction action = ending_action();
  sigaction(SIGALRM, &action, nullptr);
  // Beyond about three years the timer would never fire in a run anyway.
  if (seconds > 1e8) seconds = 1e8;
  struct itimerval timer = {};
  timer.it_value.tv_sec = (time_t)seconds;
  timer.it_value.tv_usec = (suseconds_t)((seconds - (double)timer.it_value.tv_sec) * 1e6);
  if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0)
    timer.it_value.tv_usec = 1;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void begin_search(bool stop_on_ending_signals) {
  stop_on_endings = stop_on_ending_signals;
  searching = 1;
}

int search_stop_signal() { return stop_signal; }

void stop_time_limit() {
  struct itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
}

void end_search() {
  // The timer goes first: after the search, the run's last lines are
  // written whole, and a late alarm must not add a status line to them.
  stop_time_limit();
  searching = 0;
}

void end_run_by_signal(int sig) { end_by_signal(sig); }

void note_output_error(int err) {
  if (output_failed) return;
  output_errno = err;
  output_failed = 1;
}

void end_by_failed_output(int err) {
  note_output_error(err);
  write_error_line(output_errno);
  _exit(255);
}

int finish_output(int status) {
  if (fflush(stdout) != 0) note_output_error(errno);
  if (ferror(stdout)) note_output_error(0);
  if (fclose(stdout) != 0) note_output_error(errno);
  if (!output_failed) return status;
  write_error_line(output_errno);
  return 255;
}
