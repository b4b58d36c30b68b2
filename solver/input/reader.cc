// The DIMACS reader: one pass over the file through large buffered reads and
// a hand-written scanner.  It finds the 'p cnf' header, refuses instances
// beyond the capacities, stores the clauses in one block of literal codes,
// reads on to the end of the file (or to SATLIB's '%' line) so that no
// clause goes unread, queues the unit clauses, and keeps the copies as read
// when there are units.
// Damaged input is refused with one line that names the file, the line and
// the fault; nothing is ever written out of bounds.
#include "input/reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "base/output.h"
#include "formula/store.h"
#include "input/source.h"

char read_error_line[READ_ERROR_MAX];

namespace {

// The read buffer, allocated for each file.  It starts small and doubles
// at every refill up to BUFFER_MOST, so that a small file is read in a
// small buffer (and in little address space) while a large one soon reads
// in large pieces.
constexpr size_t BUFFER_FIRST = 1 << 14, BUFFER_MOST = 1 << 22;
char* buffer;
size_t buffer_size;

// The input as a sequence of bytes with a line counter.  get() returns the
// next byte or -1 at the end of the file.  A line ends at a line feed, a
// carriage return and line feed, or a carriage return alone.
struct Input {
  const char* name;
  const char* pos;
  const char* end;
  long line;
  long refills;
  bool at_eof;
  const char* read_error;  // set when reading fails: the input ends there
  // The last bytes of the previous buffer, so that an error line can show a
  // token that a refill cut in two, and the address where that buffer
  // ended, as a number: the buffer may be gone since.
  char tail[64];
  int tail_length;
  uintptr_t previous_end;
  // The byte before buffer[0] was a carriage return: a line feed there
  // ends no further line.
  bool cr_before;
  // The first line feed and carriage return at or after the place they
  // were last looked for, or end when the buffer holds none; null after a
  // refill.
  const char* next_lf;
  const char* next_cr;

  bool refill() {
    if (at_eof) return false;
    char saved[64];
    int saved_length = (int)(end - buffer < 64 ? end - buffer : 64);
    if (saved_length) memcpy(saved, end - saved_length, saved_length);
    // Everything the buffer holds is read: the next bytes go to one twice
    // as large, which takes its place once it holds any (at the end of the
    // file the last bytes stay where they are, for the error lines).
    char* into = buffer;
    size_t size = buffer_size;
    if (size < BUFFER_MOST) {
      size *= 2;
      into = (char*)checked_alloc(size, "the read buffer");
    }
    long n = source_read(into, size);
    if (n <= 0) {
      if (into != buffer) free(into);
      if (n < 0) read_error = source_error();
      at_eof = true;
      return false;
    }
    if (saved_length) memcpy(tail, saved, saved_length);
    tail_length = saved_length;
    cr_before = end > buffer && end[-1] == '\r';
    previous_end = (uintptr_t)end;
    if (into != buffer) {
      free(buffer);
      buffer = into;
      buffer_size = size;
    }
    next_lf = next_cr = nullptr;
    pos = buffer;
    end = buffer + n;
    refills++;
    return true;
  }
  int peek() {
    if (pos == end && !refill()) return -1;
    return (unsigned char)*pos;
  }
  int get() {
    if (pos == end && !refill()) return -1;
    return (unsigned char)*pos++;
  }
};

inline bool is_space(int c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' ||
         c == '\f';
}

inline bool is_line_end(int c) { return c == '\n' || c == '\r'; }

// Whether the line feed at p ends a line of its own, not the second byte
// of a CRLF.
inline bool lf_ends_line(const Input& in, const char* p) {
  return !(p > buffer ? p[-1] == '\r' : in.cr_before);
}

// A token as it is shown in an error line: printable, and cut when long.
struct Token {
  char text[48];
  int length;  // bytes kept
  bool cut;
  bool cut_non_digit;  // the part that was cut holds a non-digit
  void clear() {
    length = 0;
    cut = false;
    cut_non_digit = false;
  }
  void add(int c) {
    if (length < 40) {
      text[length++] = (c >= 32 && c < 127) ? (char)c : '?';
    } else {
      cut = true;
      if (c < '0' || c > '9') cut_non_digit = true;
    }
  }
  const char* str() {
    if (cut) {
      memcpy(text + length, "...", 4);
    } else {
      text[length] = 0;
    }
    return text;
  }
};

int fail(const Input& in, long line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

int fail(const Input& in, long line, const char* format, ...) {
  // A long path keeps its end, which names the file, and leaves room for
  // the message; control bytes in it (a line feed is legal in a file name)
  // are shown as '?', so that the error stays one line.
  const char* name = in.name;
  const char* cut = "";
  size_t name_length = strlen(name);
  if (name_length > 300) {
    name += name_length - 297;
    cut = "...";
  }
  char shown[301];
  size_t k = 0;
  for (; name[k] && k < 300; k++) {
    unsigned char b = (unsigned char)name[k];
    shown[k] = b < 32 || b == 127 ? '?' : (char)b;
  }
  shown[k] = 0;
  int n = snprintf(read_error_line, READ_ERROR_MAX, "c error: %s%s:%ld: ",
                   cut, shown, line);
  if (n < 0 || n >= READ_ERROR_MAX) n = 0;
  va_list args;
  va_start(args, format);
  vsnprintf(read_error_line + n, READ_ERROR_MAX - n, format, args);
  va_end(args);
  return 0;
}

// The line to name for the end of the file: the last line, not the empty
// one after its final line feed.
long eof_line(const Input& in) {
  if (in.line > 1 && in.end > buffer && is_line_end(in.end[-1]))
    return in.line - 1;
  return in.line;
}

// The text of a clause-section token for an error line.  It starts at
// start, in the buffer as it stood after start_refills refills, and goes on
// up to the byte c just read; the rest of it, up to white space, is read
// here.  A token that a refill cut in two is put together from the tail of
// the previous buffer.
void token_text(Input& in, const char* start, long start_refills, int c,
                Token& t) {
  t.clear();
  const char* stop = in.pos - (c != -1);
  const char* q = start;
  if (start_refills != in.refills) {
    // The bytes of the token in the previous buffer, when they are all in
    // its tail.
    long kept = 0;
    if (start_refills + 1 == in.refills) {
      long before = (long)(in.previous_end - (uintptr_t)start);
      if (before > 0 && before <= in.tail_length) kept = before;
    }
    if (kept) {
      for (long k = in.tail_length - kept; k < in.tail_length; k++)
        t.add((unsigned char)in.tail[k]);
    } else {
      for (int k = 0; k < 3; k++) t.add('.');
    }
    q = buffer;
  }
  for (; q < stop; q++) t.add((unsigned char)*q);
  while (c != -1 && !is_space(c)) {
    t.add(c);
    c = in.get();
  }
}

// The first byte at or after from within the buffer that equals c, or
// end; cached, since a file of one kind of line end holds none of the
// other, and each search would otherwise run to the end of the buffer.
const char* find_cached(const Input& in, const char*& cache, char c) {
  if (!cache || cache < in.pos) {
    cache = (const char*)memchr(in.pos, c, in.end - in.pos);
    if (!cache) cache = in.end;
  }
  return cache;
}

// Skips to the start of the next line; false at the end of the file.
bool skip_line(Input& in) {
  for (;;) {
    if (in.pos == in.end && !in.refill()) return false;
    const char* lf = find_cached(in, in.next_lf, '\n');
    const char* cr = find_cached(in, in.next_cr, '\r');
    const char* stop = lf < cr ? lf : cr;
    if (stop < in.end) {
      in.pos = stop + 1;
      in.line++;
      if (*stop == '\r' && in.peek() == '\n') in.pos++;
      return true;
    }
    in.pos = in.end;
  }
}

// Reads one blank-separated word of the header line into t; false when the
// line ends first.  The line end itself is left unread.
bool header_word(Input& in, Token& t) {
  int c = in.peek();
  while (!is_line_end(c) && c != -1 && is_space(c)) {
    in.pos++;
    c = in.peek();
  }
  if (is_line_end(c) || c == -1) return false;
  t.clear();
  // Leading zeros are dropped (one is kept for a zero), so that a count
  // padded beyond what the token keeps still reads as its value.
  if (c == '+' || c == '-') {
    t.add(c);
    in.pos++;
    c = in.peek();
  }
  if (c == '0') {
    while (c == '0') {
      in.pos++;
      c = in.peek();
    }
    if (c < '0' || c > '9') t.add('0');
  }
  while (c != -1 && !is_space(c)) {
    t.add(c);
    in.pos++;
    c = in.peek();
  }
  return true;
}

enum Number { NUMBER_OK, NUMBER_BAD, NUMBER_RANGE };

// A decimal integer with an optional sign and nothing else, within 32 bits.
Number parse_int(const char* s, int length, bool cut, int* value) {
  int i = 0;
  bool negative = false;
  if (i < length && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == length) return NUMBER_BAD;
  int64_t v = 0;
  for (; i < length; i++) {
    if (s[i] < '0' || s[i] > '9') return NUMBER_BAD;
    if (v <= (int64_t)INT_MAX + 1) v = v * 10 + (s[i] - '0');
  }
  if (cut) return NUMBER_RANGE;  // more than 40 digits
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return NUMBER_RANGE;
  *value = (int)v;
  return NUMBER_OK;
}

// Takes one count of the header line.  Returns 1 when it is read, 0 for an
// error, and 2 when it is a decimal number beyond 32 bits (then it is beyond
// the capacities as well).
int header_count(Input& in, const char* what, int* value) {
  Token t;
  if (!header_word(in, t))
    return fail(in, in.line, "header: the number of %s is missing", what);
  bool cut = t.cut;
  bool bad = t.cut_non_digit;
  const char* text = t.str();
  switch (bad ? NUMBER_BAD : parse_int(text, t.length, cut, value)) {
    case NUMBER_BAD:
      return fail(in, in.line,
                  "header: the number of %s '%s' is not a decimal integer",
                  what, text);
    case NUMBER_RANGE:
      if (text[0] == '-')
        return fail(in, in.line, "header: the number of %s '%s' is negative",
                    what, text);
      *value = INT_MAX;
      return 2;
    default:
      break;
  }
  if (*value < 0)
    return fail(in, in.line, "header: the number of %s '%s' is negative",
                what, text);
  return 1;
}

int capacity_exceeded() {
  snprintf(read_error_line, READ_ERROR_MAX,
           "the size of instance exceeds out limitation, please enlarge "
           "MAX_VARS and (or) MAX_CLAUSES.");
  return 0;
}

// The header search and the header line.  Leaves the input at the start of
// the line after the header.
int read_header(Input& in) {
  for (;;) {
    int c = in.peek();
    if (c == -1)
      return fail(in, eof_line(in),
                  "no header line (a line that starts with 'p') was found");
    if (c == 'p') break;
    if (!skip_line(in))
      return fail(in, eof_line(in),
                  "no header line (a line that starts with 'p') was found");
  }
  Token t;
  header_word(in, t);  // "p", whatever follows it
  if (!header_word(in, t))
    return fail(in, in.line, "header: the number of variables is missing");
  // Only CNF is read: a weighted or another formula read as one would be a
  // different formula, silently.
  if (t.cut || t.length != 3 || memcmp(t.text, "cnf", 3) != 0)
    return fail(in, in.line, "header: the format is '%s', not 'cnf'", t.str());
  int vars = 0, clauses = 0;
  int got_vars = header_count(in, "variables", &vars);
  if (!got_vars) return 0;
  int got_clauses = header_count(in, "clauses", &clauses);
  if (!got_clauses) return 0;
  // Literals there would be no clause of the formula, nor of any other
  // reader's; blanks are fine.
  int c = in.peek();
  while (!is_line_end(c) && c != -1 && is_space(c)) {
    in.pos++;
    c = in.peek();
  }
  if (!is_line_end(c) && c != -1) {
    t.clear();
    while (c != -1 && !is_space(c)) {
      t.add(c);
      in.pos++;
      c = in.peek();
    }
    return fail(in, in.line, "header: text after the number of clauses: '%s'",
                t.str());
  }
  num_vars = vars;
  num_clauses = clauses;
  ratio = (double)num_clauses / (double)num_vars;
  if (got_vars == 2 || got_clauses == 2 || num_vars >= MAX_VARS ||
      num_clauses >= MAX_CLAUSES)
    return capacity_exceeded();
  skip_line(in);
  return 1;
}

// Skips white space and returns the byte after it, read, or -1 at the end
// of the file; counts the lines and notes when one begins.  The buffer
// bounds stay in registers while it scans.
__attribute__((always_inline)) inline int next_token_byte(Input& in,
                                                          bool& line_start) {
  for (;;) {
    const char* p = in.pos;
    const char* e = in.end;
    while (p < e && is_space((unsigned char)*p)) {
      if (*p == '\n') {
        if (lf_ends_line(in, p)) in.line++;
        line_start = true;
      } else if (*p == '\r') {
        in.line++;
        line_start = true;
      }
      p++;
    }
    in.pos = p;
    if (p < e) return (unsigned char)*in.pos++;
    if (!in.refill()) return -1;
  }
}

// Room for more literal codes.  The block is sized by what the file holds,
// never by the file's size (comments take none of it): it starts with room
// for the header's clauses at three literals each, and when it is full it
// grows to what the clauses read so far promise for all of the header's
// clauses, by half at least and four times at most, since a long first
// clause promises too much.  Plain and compressed input grow alike.
__attribute__((noinline)) lit_code* grow_clause_block(lit_code* block, size_t* capacity,
                                                      size_t used, int read) {
  size_t projected = used * 2;
  if (read > 0) {
    size_t per_clause = used / (size_t)read + 1;
    projected = used + per_clause * (size_t)(num_clauses - read);
  }
  projected += projected / 16 + 1024;
  size_t least = *capacity + *capacity / 2, most = *capacity * 4;
  *capacity = projected < least ? least : projected > most ? most : projected;
  if (*capacity > MAX_LITERALS) *capacity = MAX_LITERALS;
  block = (lit_code*)checked_realloc(block, *capacity * sizeof(lit_code), "the clauses");
  clause_codes = block;
  return block;
}

// A token of the clause section that reads as a decimal integer.
bool is_integer(const Token& t) {
  int i = t.length > 0 && (t.text[0] == '-' || t.text[0] == '+');
  if (i == t.length || t.cut_non_digit) return false;
  for (; i < t.length; i++)
    if (t.text[i] < '0' || t.text[i] > '9') return false;
  return true;
}

// A token of the clause section that is no integer.  A 'p' at the start of
// a line is the header of another formula (two files put together).
int fail_not_integer(Input& in, Token& t, bool at_line_start) {
  if (at_line_start && t.length == 1 && t.text[0] == 'p' && !t.cut)
    return fail(in, in.line, "a second header stands on this line: a file holds one formula");
  return fail(in, in.line, "'%s' is not a decimal integer", t.str());
}

// What follows the header's clauses is read on to the end of the file, or
// to a line that starts with '%' (SATLIB's trailer: nothing after it is
// looked at).  White space and comment lines may stand there; a literal
// would start a clause beyond the header's count, which the formula of the
// header leaves out, so that a model of it could violate the file.
int read_after_clauses(Input& in, bool line_start) {
  for (;;) {
    int c = next_token_byte(in, line_start);
    if (c == -1) return !in.read_error;
    if (line_start && c == 'c') {
      if (!skip_line(in)) return !in.read_error;
      continue;
    }
    if (line_start && c == '%') return 1;
    Token t;
    token_text(in, in.pos - 1, in.refills, c, t);
    if (is_integer(t))
      return fail(in, in.line, "more clauses than the %d of the header",
                  num_clauses);
    return fail_not_integer(in, t, line_start);
  }
}

// The clause section: the num_clauses clauses into clause_codes, one code
// per literal, and what follows them.  While every clause has the length
// of the first, their offsets follow from it and are not written; the
// first clause of another length writes those before it.
int read_clauses(Input& in) {
  size_t capacity = 3 * (size_t)num_clauses + 1024;
  size_t used = 0;
  lit_code* block = (lit_code*)checked_alloc(capacity * sizeof(lit_code), "the clauses");
  clause_codes = block;
  bool line_start = true;
  bool uniform = true;
  int stride = -1;
  for (int i = 0; i < num_clauses; i++) {
    size_t begin = used;
    for (;;) {
      int c = next_token_byte(in, line_start);
      if (c == -1) {
        if (used > begin)
          return fail(in, eof_line(in),
                      "the file ends inside clause %d (a clause ends with 0)",
                      i + 1);
        return fail(in, eof_line(in),
                    "the file ends after %d of the %d clauses of the header",
                    i, num_clauses);
      }
      if (c == 'c' && line_start) {  // a comment line among the clauses
        if (!skip_line(in)) continue;
        continue;
      }
      bool at_line_start = line_start;
      line_start = false;
      // An integer: optional sign, digits, then white space or the end.
      const char* token_start = in.pos - 1;
      long token_refills = in.refills;
      bool negative = false;
      if (c == '-' || c == '+') {
        negative = c == '-';
        c = in.get();
      }
      int64_t v = 0;
      int digits = 0;
      if (c >= '0' && c <= '9') {
        // The first digit is read; the others straight from the buffer.
        v = c - '0';
        digits = 1;
        for (;;) {
          const char* p = in.pos;
          const char* e = in.end;
          while (p < e && (unsigned)(*p - '0') < 10) {
            if (v <= (int64_t)INT_MAX + 1) v = v * 10 + (*p - '0');
            digits++;
            p++;
          }
          in.pos = p;
          if (p < e || !in.refill()) break;
        }
        c = in.get();
      }
      if (digits == 0 || (c != -1 && !is_space(c))) {
        Token t;
        token_text(in, token_start, token_refills, c, t);
        return fail_not_integer(in, t, at_line_start);
      }
      if (negative) v = -v;
      if (v < INT_MIN || v > INT_MAX) {
        Token t;
        token_text(in, token_start, token_refills, c, t);
        return fail(in, in.line, "the integer '%s' is outside the 32-bit range",
                    t.str());
      }
      if (is_line_end(c)) {
        // Leave the line end for the white-space skip.
        in.pos--;
      }
      if (v == 0) break;
      int var = (int)(v < 0 ? -v : v);
      if (v < -(int64_t)num_vars || v > num_vars)
        return fail(in, in.line,
                    "literal %lld names a variable above the %d of the header",
                    (long long)v, num_vars);
      if (used == capacity) {
        if (used == MAX_LITERALS)
          return fail(in, in.line, "the clauses hold more than %zu literals", MAX_LITERALS);
        block = grow_clause_block(block, &capacity, used, i);
      }
      block[used++] = make_lit(var, v > 0 ? 1 : 0);
    }
    if (used - begin > (size_t)INT_MAX - 1)
      return fail(in, in.line, "clause %d has too many literals", i + 1);
    int count = (int)(used - begin);
    clause_delete[i] = 0;
    if (uniform) {
      if (stride < 0) stride = count;
      if (count != stride || stride == 0) {
        uniform = false;
        for (int c = 0; c <= i; c++) clause_offset[c] = (uint32_t)((size_t)c * (size_t)stride);
      }
    }
    if (!uniform) clause_offset[i + 1] = (uint32_t)used;
    if (count == 1) {
      unitclause_queue[unitclause_queue_end_pointer++] = block[begin];
      clause_delete[i] = 1;
    } else if (count == 0 && first_empty_clause < 0) {
      first_empty_clause = i;
    }
  }
  if (!read_after_clauses(in, line_start)) return 0;
  // Give back what the estimate reserved beyond the codes.
  if (used < capacity) {
    lit_code* shrunk = (lit_code*)realloc(block, (used ? used : 1) * sizeof(lit_code));
    if (shrunk) block = shrunk;
  }
  clause_codes = block;
  clause_codes_used = used;
  clause_stride = uniform && num_clauses > 0 ? stride : 0;
  return 1;
}

// The copies as read: the clause block and its offsets as they stand.
void copy_clauses_as_read() {
  simplify = 1;
  const size_t bytes = clause_codes_used * sizeof(lit_code);
  org_codes = (lit_code*)checked_alloc(bytes ? bytes : 1, "the clauses as read");
  memcpy(org_codes, clause_codes, bytes);
  org_stride = clause_stride;
  if (!org_stride)
    memcpy(org_offset, clause_offset, ((size_t)num_clauses + 1) * sizeof(uint32_t));
}

// The end of reading, whatever its outcome: the buffer and the decoder are
// released.
int end_reading(int ok) {
  source_close();
  free(buffer);
  buffer = nullptr;
  return ok;
}

// A failed read ends the input early; say so rather than blame the file.
int read_failed(const Input& in) {
  if (in.read_error)
    fail(in, in.line, "the file cannot be read: %s", in.read_error);
  return end_reading(0);
}

}  // namespace

int parse_instance(int fd, const char* name) {
  // The first refill makes the first buffer.
  buffer = nullptr;
  buffer_size = BUFFER_FIRST / 2;
  source_open(fd);
  Input in;
  in.name = name;
  in.pos = in.end = buffer;
  in.line = 1;
  in.refills = 0;
  in.at_eof = false;
  in.read_error = nullptr;
  in.tail_length = 0;
  in.previous_end = 0;
  in.cr_before = false;
  in.next_lf = in.next_cr = nullptr;
  read_error_line[0] = 0;
  if (!read_header(in)) return read_failed(in);
  allocate_arrays();
  if (!read_clauses(in)) return read_failed(in);
  if (!source_finish(buffer, buffer_size)) {
    in.read_error = source_error();
    return read_failed(in);
  }
  end_reading(1);
  if (unitclause_queue_end_pointer > 0) copy_clauses_as_read();
  return 1;
}

int build_instance(const char* filename) {
  // "-" is standard input, which error lines call by that name.
  bool from_stdin = strcmp(filename, "-") == 0;
  int fd = from_stdin ? 0 : open(filename, O_RDONLY);
  if (fd < 0) return 0;
  int ok = parse_instance(fd, from_stdin ? "<stdin>" : filename);
  if (!from_stdin) close(fd);
  if (!ok) {
    say_last("%s", read_error_line);
    exit(255);
  }
  return 1;
}

void free_memory() {
  free(clause_codes);
  clause_codes = nullptr;
  release_occurrences();
}
