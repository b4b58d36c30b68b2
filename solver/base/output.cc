// The one way to standard output: every line the solver writes goes out
// whole inside an output region (endings.cc), so that no signal cuts it,
// and is flushed at once; the first failed write ends the run there, with
// its line on standard error: a run whose output cannot arrive has nothing
// left to do.  While output is held (the parallel mode, whose workers print
// only once one of them has won), the lines are kept in memory instead.
#include "base/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/endings.h"

namespace {

bool holding;
held_line_hook on_held_last_line;
char* held;
size_t held_length, held_room;

// Room for n more bytes of held text; false when the memory is not there.
bool held_room_for(size_t n) {
  if (held_length + n + 1 <= held_room) return true;
  size_t room = held_room ? held_room : 4096;
  while (room < held_length + n + 1) room *= 2;
  char* grown = (char*)realloc(held, room);
  if (!grown) return false;
  held = grown;
  held_room = room;
  return true;
}

// Appends text to the held output; false when there is no room.
bool hold_bytes(const char* text, size_t length) {
  if (!held_room_for(length)) return false;
  memcpy(held + held_length, text, length);
  held_length += length;
  return true;
}

// The held line of a format, with its newline; false when there is no room.
bool hold_line(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(nullptr, 0, format, args);
  bool room = n >= 0 && held_room_for((size_t)n + 1);
  if (room) {
    vsnprintf(held + held_length, (size_t)n + 1, format, again);
    held[held_length + n] = '\n';
    held_length += (size_t)n + 1;
  }
  va_end(again);
  return room;
}

bool flush_noting() {
  if (fflush(stdout) == 0) return true;
  end_by_failed_output(errno);
}

void vsay(const char* format, va_list args) {
  vprintf(format, args);
  putchar('\n');
  flush_noting();
}

// One line, held or written.  A line that finds no room to be held goes to
// the hook, which may end the holding: then it is written.
void say_line(bool last, const char* format, va_list args) {
  if (holding) {
    va_list again;
    va_copy(again, args);
    size_t start = held_length;
    if (hold_line(format, args)) {
      if (last) on_held_last_line(held + start, held_length - start);
    } else {
      on_held_last_line(nullptr, 0);
      if (!holding) vsay(format, again);
    }
    va_end(again);
    // A last line that the hook let out ends the output as it would have.
    if (last && !holding) note_status_printed();
    return;
  }
  vsay(format, args);
  if (last) note_status_printed();
}

}  // namespace

void say(const char* format, ...) {
  begin_output();
  va_list args;
  va_start(args, format);
  say_line(false, format, args);
  va_end(args);
  end_output();
}

void say_last(const char* format, ...) {
  begin_output();
  va_list args;
  va_start(args, format);
  say_line(true, format, args);
  va_end(args);
  end_output();
}

void hold_output(held_line_hook on_last_line) {
  on_held_last_line = on_last_line;
  holding = true;
}

void stop_holding_output() { holding = false; }

const char* held_output(size_t* length) {
  *length = held_length;
  return held;
}

bool write_text(const char* text, size_t length) {
  if (holding) {
    if (hold_bytes(text, length)) return true;
    on_held_last_line(nullptr, 0);
    if (holding) return false;
  }
  begin_output();
  fwrite(text, 1, length, stdout);
  bool ok = flush_noting();
  end_output();
  return ok;
}

void say_comment_lines(const char* text) {
  begin_output();
  for (const char* line = text;;) {
    const char* end = strchr(line, '\n');
    int length = end ? (int)(end - line) : (int)strlen(line);
    say("c %.*s", length, line);
    if (!end) break;
    line = end + 1;
  }
  end_output();
}

const char* shown_path(const char* path) {
  static char* shown;
  static size_t room;
  size_t n = strlen(path);
  if (n + 1 > room) {
    // The one allocation of the output, made here rather than through the
    // run's allocator, whose out-of-memory line is itself output.
    char* grown = (char*)realloc(shown, n + 1);
    if (!grown) return "(a name too long for the memory left)";
    shown = grown;
    room = n + 1;
  }
  for (size_t k = 0; k < n; k++) {
    unsigned char b = (unsigned char)path[k];
    shown[k] = b < 32 || b == 127 ? '?' : (char)b;
  }
  shown[n] = 0;
  return shown;
}
