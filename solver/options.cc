// The command line: options in GNU form anywhere among the file and the
// seed, and what they ask of the run.
//
// Long options are taken whole or by an unambiguous prefix, with the value
// after '=' or in the next argument; short ones may be bundled (-nv) and
// take their value from the rest of the argument or the next one.  "--"
// ends the options, "-" is standard input, and an argument that begins
// with '-' and a digit is a negative seed, as it was before there were
// options.  The first two other arguments are the file and the seed; any
// further ones are ignored.
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "solver.h"
#include "version.h"

namespace {

enum option_id { OPT_TIME, OPT_CUTOFF, OPT_TRIES, OPT_WALK, OPT_NO_MODEL,
                 OPT_VERBOSE, OPT_COMPETITION, OPT_HELP, OPT_VERSION };

struct option_def {
  option_id id;
  const char* name;  // the long name, without "--"
  char short_name;   // 0 for none
  bool takes_value;
};

const option_def option_table[] = {
    {OPT_TIME, "time", 't', true},
    {OPT_CUTOFF, "cutoff", 0, true},
    {OPT_TRIES, "tries", 0, true},
    {OPT_WALK, "walk", 0, true},
    {OPT_NO_MODEL, "no-model", 'n', false},
    {OPT_VERBOSE, "verbose", 'v', false},
    {OPT_COMPETITION, "competition", 0, false},
    {OPT_HELP, "help", 'h', false},
    {OPT_VERSION, "version", 0, false},
};

const char usage_text[] =
    "usage: solver [OPTION]... FILE [SEED]\n"
    "Searches for a model of the DIMACS CNF formula in FILE (- for standard\n"
    "input; xz, gzip and bzip2 data are read directly) by local search.\n"
    "SEED is a 32-bit decimal integer, 1 when it is left out.\n"
    "\n"
    "  -t, --time=S        stop after S seconds of wall-clock time\n"
    "                      (a number above 0, decimals allowed)\n"
    "      --cutoff=FLIPS  at most FLIPS flips in one try (0 to 2147483647;\n"
    "                      default 2000000000)\n"
    "      --tries=N       at most N tries (1 to 2147483647; default 10001)\n"
    "      --walk=WALK     cc: configuration checking with clause weighting\n"
    "                      (default); prob: the break-only probability walk\n"
    "  -n, --no-model      the status line without the value lines\n"
    "  -v, --verbose       comment lines on the instance, the progress and\n"
    "                      the end of the run\n"
    "      --competition   exit status 10 after s SATISFIABLE, 20 after\n"
    "                      s UNSATISFIABLE, 0 after s UNKNOWN\n"
    "  -h, --help          print this text and exit\n"
    "      --version       print the version and exit\n"
    "\n"
    "Exit status: 0 after an answer (10 and 20 with --competition), 255 after\n"
    "an error.  See solver(1).\n";

// One error line; the caller returns 255.
__attribute__((format(printf, 1, 2))) void option_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printf("c error: ");
  vprintf(format, args);
  va_end(args);
  printf(" (see 'solver --help')\n");
  fflush(stdout);
}

// A count written in decimal digits alone, at most 2147483647.
bool parse_count(const char* text, int* out) {
  if (*text == 0) return false;
  long long value = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > 2147483647) return false;
  }
  *out = (int)value;
  return true;
}

// Seconds as a plain decimal number: digits with an optional fraction and
// exponent ("10", "2.5", ".5", "1e3"); no sign, no blanks, no hex, no inf.
bool parse_seconds(const char* text, double* out) {
  const char* p = text;
  int digits = 0;
  while (*p >= '0' && *p <= '9') p++, digits++;
  if (*p == '.') {
    p++;
    while (*p >= '0' && *p <= '9') p++, digits++;
  }
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    p++;
    if (*p == '+' || *p == '-') p++;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') p++;
  }
  if (*p) return false;
  double value = strtod(text, nullptr);
  if (!std::isfinite(value) || value <= 0) return false;
  *out = value;
  return true;
}

// Applies one option; `spelled` is how the command line named it, for the
// error lines.  Returns -1 to go on, or the exit status.
int apply(const option_def& def, const char* spelled, const char* value,
          run_options* o) {
  switch (def.id) {
    case OPT_TIME:
      if (!parse_seconds(value, &o->time_limit)) {
        option_error("'%s' wants a number of seconds above 0, not '%s'",
                     spelled, shown_argument(value));
        return 255;
      }
      return -1;
    case OPT_CUTOFF:
      if (!parse_count(value, &o->cutoff)) {
        option_error("'%s' wants a number of flips from 0 to 2147483647, not '%s'",
                     spelled, shown_argument(value));
        return 255;
      }
      return -1;
    case OPT_TRIES:
      if (!parse_count(value, &o->tries) || o->tries < 1) {
        option_error("'%s' wants a number of tries from 1 to 2147483647, not '%s'",
                     spelled, shown_argument(value));
        return 255;
      }
      return -1;
    case OPT_WALK:
      if (strcmp(value, "cc") == 0) {
        o->walk = WALK_CC;
      } else if (strcmp(value, "prob") == 0) {
        o->walk = WALK_PROB;
      } else {
        option_error("'%s' wants cc or prob, not '%s'", spelled,
                     shown_argument(value));
        return 255;
      }
      return -1;
    case OPT_NO_MODEL: o->no_model = true; return -1;
    case OPT_VERBOSE: o->verbose = true; return -1;
    case OPT_COMPETITION: o->competition = true; return -1;
    case OPT_HELP:
      fputs(usage_text, stdout);
      if (fflush(stdout) != 0) note_output_error(errno);
      return 0;
    case OPT_VERSION:
      printf("%s\n", version_text());
      if (fflush(stdout) != 0) note_output_error(errno);
      return 0;
  }
  return -1;
}

// The option of a long name given whole or as an unambiguous prefix;
// nullptr after the error line.
const option_def* find_long(const char* name, size_t length) {
  const option_def* found = nullptr;
  int matches = 0;
  for (const option_def& def : option_table) {
    if (strncmp(def.name, name, length) != 0) continue;
    if (def.name[length] == 0) return &def;  // an exact match wins
    found = &def;
    matches++;
  }
  if (matches == 1) return found;
  char shown[64];
  snprintf(shown, sizeof shown, "%.*s", (int)(length < 40 ? length : 40), name);
  option_error(matches == 0 ? "unknown option '--%s'" : "ambiguous option '--%s'",
               shown_argument(shown));
  return nullptr;
}

const option_def* find_short(char name) {
  for (const option_def& def : option_table)
    if (def.short_name == name) return &def;
  char shown[2] = {name, 0};
  option_error("unknown option '-%s'", shown_argument(shown));
  return nullptr;
}

void take_positional(const char* arg, run_options* o) {
  if (!o->file)
    o->file = arg;
  else if (!o->seed_text)
    o->seed_text = arg;
}

}  // namespace

int parse_options(int argc, char** argv, run_options* o) {
  bool options_ended = false;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (options_ended || arg[0] != '-' || arg[1] == 0 ||
        (arg[1] >= '0' && arg[1] <= '9')) {
      take_positional(arg, o);
      continue;
    }
    if (strcmp(arg, "--") == 0) {
      options_ended = true;
      continue;
    }
    if (arg[1] == '-') {
      const char* name = arg + 2;
      const char* equals = strchr(name, '=');
      size_t length = equals ? (size_t)(equals - name) : strlen(name);
      const option_def* def = find_long(name, length);
      if (!def) return 255;
      char spelled[32];
      snprintf(spelled, sizeof spelled, "--%s", def->name);
      const char* value = nullptr;
      if (def->takes_value) {
        if (equals) {
          value = equals + 1;
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          option_error("'%s' needs a value", spelled);
          return 255;
        }
      } else if (equals) {
        option_error("'%s' takes no value", spelled);
        return 255;
      }
      int status = apply(*def, spelled, value, o);
      if (status >= 0) return status;
      continue;
    }
    // A bundle of short options; one that takes a value ends it.
    for (const char* p = arg + 1; *p; p++) {
      const option_def* def = find_short(*p);
      if (!def) return 255;
      char spelled[3] = {'-', *p, 0};
      const char* value = nullptr;
      if (def->takes_value) {
        if (p[1]) {
          value = p + 1;
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          option_error("'%s' needs a value", spelled);
          return 255;
        }
      }
      int status = apply(*def, spelled, value, o);
      if (status >= 0) return status;
      if (value) break;
    }
  }
  return -1;
}

const char* version_text() {
  return SOLVER_COMMIT[0] ? "solver " SOLVER_VERSION " (commit " SOLVER_COMMIT ")"
                          : "solver " SOLVER_VERSION;
}

const char* shown_argument(const char* text) {
  static char shown[48];
  size_t k = 0;
  for (; text[k] && k < 40; k++) {
    unsigned char b = (unsigned char)text[k];
    shown[k] = b < 32 || b == 127 ? '?' : (char)b;
  }
  strcpy(shown + k, text[k] ? "..." : "");
  return shown;
}
