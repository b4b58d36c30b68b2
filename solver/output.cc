// The one way to standard output: every line the solver writes goes out
// whole inside an output region (endings.cc), so that no signal cuts it,
// and is flushed at once; the first failed write ends the run there, with
// its line on standard error: a run whose output cannot arrive has nothing
// left to do.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "solver.h"

namespace {

bool flush_noting() {
  if (fflush(stdout) == 0) return true;
  end_by_failed_output(errno);
}

void vsay(const char* format, va_list args) {
  vprintf(format, args);
  putchar('\n');
  flush_noting();
}

}  // namespace

void say(const char* format, ...) {
  begin_output();
  va_list args;
  va_start(args, format);
  vsay(format, args);
  va_end(args);
  end_output();
}

void say_last(const char* format, ...) {
  begin_output();
  va_list args;
  va_start(args, format);
  vsay(format, args);
  va_end(args);
  note_status_printed();
  end_output();
}

bool write_text(const char* text, size_t length) {
  begin_output();
  fwrite(text, 1, length, stdout);
  bool ok = flush_noting();
  end_output();
  return ok;
}

const char* shown_path(const char* path) {
  static char* shown;
  static size_t room;
  size_t n = strlen(path);
  if (n + 1 > room) {
    free(shown);
    room = n + 1;
    shown = (char*)checked_alloc(room, "a file name");
  }
  for (size_t k = 0; k < n; k++) {
    unsigned char b = (unsigned char)path[k];
    shown[k] = b < 32 || b == 127 ? '?' : (char)b;
  }
  shown[n] = 0;
  return shown;
}
