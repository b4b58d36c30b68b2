// How a run ends on SIGINT, SIGTERM or SIGXCPU, the signals that users and
// time-limited harnesses send: with the line "s UNKNOWN" unless a status
// line is already out, and then by the signal itself, so that the caller
// sees what stopped the run.  Output is written in whole regions (a report,
// a status line with its model); a signal that arrives inside one waits
// until it is complete, so that no line is ever cut.  Every region flushes
// standard output before it ends, so the handler's write() cannot overtake
// buffered text.
#include <signal.h>
#include <unistd.h>

#include "solver.h"

namespace {

volatile sig_atomic_t output_depth;
volatile sig_atomic_t pending_signal;
volatile sig_atomic_t status_printed;

const int ending_signals[] = {SIGINT, SIGTERM, SIGXCPU};

void end_by_signal(int sig) {
  if (!status_printed) {
    static const char line[] = "s UNKNOWN\n";
    ssize_t written = write(STDOUT_FILENO, line, sizeof line - 1);
    (void)written;
    status_printed = 1;
  }
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // only if the default action did not end the process
}

void on_signal(int sig) {
  if (output_depth > 0) {
    pending_signal = sig;
    return;
  }
  end_by_signal(sig);
}

}  // namespace

void install_signal_endings() {
  struct sigaction action = {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : ending_signals) sigaddset(&action.sa_mask, sig);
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
  if (output_depth == 0 && pending_signal) end_by_signal(pending_signal);
}

void note_status_printed() { status_printed = 1; }
