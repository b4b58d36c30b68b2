// Standard output: every line of the run, written whole and flushed at once,
// held in memory when asked (the parallel mode's workers), and the failed
// writes that end a run.
#pragma once

#include <cstddef>

// say() writes one line, the format and a newline, flushed at once, and
// never cut by a signal; say_last() is the same for the last line of a run
// (its status line, or an error line), after which a signal adds no
// "s UNKNOWN".  Nested in begin_output() and end_output() (endings.h),
// several lines go out whole together.  write_text() writes whole lines as
// they are; false when held output finds no room for them.  A failed write
// ends the run at once with its error line and status 255.
__attribute__((format(printf, 1, 2))) void say(const char* format, ...);
__attribute__((format(printf, 1, 2))) void say_last(const char* format, ...);
bool write_text(const char* text, size_t length);
// Each line of text (separated by newlines) as a comment line, "c " first.
void say_comment_lines(const char* text);

// Held output: from hold_output() on, say(), say_last() and write_text()
// keep their lines in memory instead of writing them.  Each line of
// say_last() (an error or status line, the last of a run) is passed to the
// hook after it was kept, so that it can end the holding; the hook gets
// nullptr when there was no memory to keep a line.  stop_holding_output()
// lets lines out again and keeps what was held, which held_output() gives.
typedef void (*held_line_hook)(const char* line, size_t length);
void hold_output(held_line_hook on_last_line);
void stop_holding_output();
const char* held_output(size_t* length);

// A path as given, with control bytes as '?' so that the line that shows
// it stays one line; every other byte is kept.  Lives until the next call.
const char* shown_path(const char* path);

// Failed writes to standard output.  note_output_error() keeps the first
// one for the ending; end_by_failed_output() ends the run at once with its
// line on standard error and status 255.
void note_output_error(int err);
[[noreturn]] void end_by_failed_output(int err);
// Flushes and closes standard output; returns `status`, or 255 after the
// error line when any write of the run failed.
int finish_output(int status);
