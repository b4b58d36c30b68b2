// How a run ends other than by its answer: the ending signals, the time
// limit, and the regions of output that no signal may cut.
#pragma once

#include <cstddef>

struct sigaction;

// Endings on a signal.  Output between begin_output() and end_output() is
// never cut by one; a run whose status line (or error line) is out ends by
// the signal without a further "s UNKNOWN".
void install_signal_endings();
// SIGINT, SIGTERM and SIGXCPU to the action, those ignored at the start
// excepted.
void catch_ending_signals(const struct sigaction& action);
// Whether sig is one of those three, which end a run by themselves.
bool is_ending_signal(int sig);
void begin_output();
void end_output();
void note_status_printed();

// The lines that an ending by a signal writes before its "s UNKNOWN" (the
// summary of a verbose run), made inside the signal handler: the hook
// returns them, or nullptr for none.  nullptr: no such lines.
typedef const char* (*ending_lines_hook)(int sig, size_t* length);
void write_at_endings(ending_lines_hook hook);

// The time limit: a timer that ends a run which is still reading or
// preparing with "s UNKNOWN" and status 0, and only flags the search.
void arm_time_limit(double seconds);
// Before an answer that needs no search: the limit can no longer end it.
void stop_time_limit();
// While the tries run, the time limit (and, with stop_on_ending_signals,
// SIGINT, SIGTERM and SIGXCPU too) sets the stop signal instead of ending
// the run; the search reads it between chunks of flips.  end_search()
// stops the timer.
void begin_search(bool stop_on_ending_signals);
int search_stop_signal();  // 0 while the search may go on
void end_search();
// After the status line of a search stopped by an ending signal: ends the
// process by that signal.
[[noreturn]] void end_run_by_signal(int sig);
