// The command line: options in GNU form anywhere among the file and the
// seed, and what they ask of the run.
//
// Long options are taken whole or by an unambiguous prefix, with the value
// after '=' or in the next argument; short ones may be bundled (-nv) and
// take their value from the rest of the argument or the next one.  "--"
// ends the options, "-" is standard input, and an argument that begins
// with '-' and a digit is a negative seed, as it was before there were
// options.  The first two other arguments are the file and the seed; any
// further ones are ignored.  Options are applied in order: the first bad
// one ends the parse with its error line, and so does the first one that
// answers at once (--help, --version, --list-options).
#include "run/options.h"

#include <sched.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/output.h"
#include "version.h"
#include "walks/walk.h"

namespace {

// How an option takes its value.
enum class value_kind {
  none,     // a switch: sets its flag
  seconds,  // a positive decimal number of seconds
  count,    // a decimal count within the option's range
  seed,     // a 32-bit integer as the seed argument takes it
  walk,     // names of the walk table, with a walk's settings after ':'
  seeds,    // a range of seeds, FIRST..LAST
  share,    // what the engine and the walks exchange (cooperation.h)
  action,   // no value: answers at once (help, version, list)
};

struct option_def {
  const char* name;        // the long name, without "--"
  char short_name;         // 0 for none
  value_kind kind;
  const char* value_name;  // for --help and --list-options; nullptr: none
  long long low, high;     // the range of a count
  long long initial;       // the default of a count
  const char* unit;        // what a count counts, for its error line
  const char* help;        // lines for --help, '\n' between them
  double run_options::*seconds_field;
  int run_options::*count_field;
  bool run_options::*flag_field;
  int (*act)();
};

constexpr option_def seconds(const char* name, char short_name, const char* value,
                             double run_options::*field, const char* help) {
  return {name, short_name, value_kind::seconds, value, 0, 0, 0, nullptr, help,
          field, nullptr, nullptr, nullptr};
}
constexpr option_def count(const char* name, char short_name, const char* value,
                           int run_options::*field, long long low, long long high,
                           long long initial, const char* unit, const char* help) {
  return {name, short_name, value_kind::count, value, low, high, initial, unit, help,
          nullptr, field, nullptr, nullptr};
}
constexpr option_def seed_value(const char* name, const char* value, int run_options::*field,
                                 const char* help) {
  return {name, 0, value_kind::seed, value, INT_MIN, INT_MAX, DEFAULT_SEED, nullptr, help,
          nullptr, field, nullptr, nullptr};
}
constexpr option_def choice_of_walk(const char* name, const char* value, const char* help) {
  return {name, 0, value_kind::walk, value, 0, 0, 0, nullptr, help,
          nullptr, nullptr, nullptr, nullptr};
}
constexpr option_def seed_range(const char* name, const char* value, const char* help) {
  return {name, 0, value_kind::seeds, value, 0, 0, 0, nullptr, help,
          nullptr, nullptr, nullptr, nullptr};
}
constexpr option_def sharing(const char* name, const char* value, const char* help) {
  return {name, 0, value_kind::share, value, 0, 0, 0, nullptr, help,
          nullptr, nullptr, nullptr, nullptr};
}
constexpr option_def flag(const char* name, char short_name, bool run_options::*field,
                          const char* help) {
  return {name, short_name, value_kind::none, nullptr, 0, 0, 0, nullptr, help,
          nullptr, nullptr, field, nullptr};
}
constexpr option_def action(const char* name, char short_name, int (*act)(),
                            const char* help) {
  return {name, short_name, value_kind::action, nullptr, 0, 0, 0, nullptr, help,
          nullptr, nullptr, nullptr, act};
}

int print_help();
int print_version();
int print_option_list();

// Every option of the solver, once.
const option_def option_table[] = {
    seconds("time", 't', "S", &run_options::time_limit,
            "stop after S seconds of wall-clock time\n"
            "(a number above 0, decimals allowed)"),
    count("cutoff", 0, "FLIPS", &run_options::cutoff, 0, INT_MAX, 2000000000, "flips",
          "at most FLIPS flips in one try"),
    count("tries", 0, "N", &run_options::tries, 1, INT_MAX, 10001, "tries",
          "at most N tries"),
    seed_value("seed", "N", &run_options::seed,
               "the seed, as the SEED argument takes it; both\n"
               "given must be the same"),
    choice_of_walk("walk", "WALK", "the search, or with --jobs a comma-separated\n"
                   "list dealt to the workers in turn (with --jobs\n"
                   "and no --walk: " DEFAULT_ONE_WORKER_WALK " for one worker, else cdcl\n"
                   "and the walks, see solver(1)); a single walk"),
    count("jobs", 'j', "N", &run_options::jobs, 0, 1024, -1, "workers",
          "search N seeds at a time in worker processes\n"
          "that share one read of the file (0: one per\n"
          "core this process may use); the first answer\n"
          "is printed after 'c portfolio: seed N'"),
    seed_range("seeds", "FIRST..LAST",
               "with --jobs: the seeds FIRST to LAST (default\n"
               "SEED up to 2147483647)"),
    sharing("share", "WHAT",
            "with --jobs and cdcl beside a walk that flips:\n"
            "what they exchange, 'none' or a list of\n"
            "'phases' (the walks' best assignment for the\n"
            "engine's phases) and 'starts' (the engine's\n"
            "latest for new tries of the walks)"),
    flag("no-model", 'n', &run_options::no_model,
         "the status line without the value lines"),
    flag("verbose", 'v', &run_options::verbose,
         "comment lines on the instance, the progress and\n"
         "the end of the run"),
    flag("competition", 0, &run_options::competition,
         "exit status 10 after s SATISFIABLE, 20 after\n"
         "s UNSATISFIABLE, 0 after s UNKNOWN"),
    action("help", 'h', print_help, "print this text and exit"),
    action("version", 0, print_version, "print the version and exit"),
    action("list-options", 0, print_option_list,
           "print the options for scripts, one line each:\n"
           "LONG SHORT VALUE, '-' for none, and exit"),
};

// --share's value: "none" or a comma-separated list of "phases" and
// "starts".  False when it is neither.
bool parse_sharing(const char* text, int* out) {
  if (strcmp(text, "none") == 0) {
    *out = 0;
    return true;
  }
  int bits = 0;
  for (const char* at = text;;) {
    const char* comma = strchr(at, ',');
    size_t length = comma ? (size_t)(comma - at) : strlen(at);
    if (length == 6 && strncmp(at, "phases", 6) == 0)
      bits |= SHARE_PHASES;
    else if (length == 6 && strncmp(at, "starts", 6) == 0)
      bits |= SHARE_STARTS;
    else
      return false;
    if (!comma) break;
    at = comma + 1;
  }
  *out = bits;
  return true;
}

// --- help --------------------------------------------------------------------

const char usage_head[] =
    "usage: solver [OPTION]... FILE [SEED]\n"
    "Searches for a model of the DIMACS CNF formula in FILE (- for standard\n"
    "input; xz, lzma, gzip, bzip2 and zstd data are read directly) by local\n"
    "search, or by the complete engine with --walk=cdcl.\n"
    "SEED is a 32-bit decimal integer, 1 when it is left out.\n"
    "\n";
const char usage_tail[] =
    "\n"
    "Exit status: 0 after an answer (10 and 20 with --competition), 255 after\n"
    "an error.  See solver(1).\n";

// The help of an option starts in this column.
constexpr int HELP_COLUMN = 22;
constexpr int HELP_WIDTH = 79;

// The text of --help, built in one buffer that holds it whole.
struct help_text {
  char text[8192];
  size_t length = 0;
  __attribute__((format(printf, 2, 3))) void add(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text + length, sizeof text - length, format, args);
    va_end(args);
    if (n > 0) length = std::min(length + (size_t)n, sizeof text - 1);
  }
};

// Adds the option's lines of --help: its names in the left column, its help
// lines beside them, a count's range and default, and a walk's choices.
void describe(const option_def& def, help_text& out) {
  char left[64], short_name[8] = "      ";
  if (def.short_name) snprintf(short_name, sizeof short_name, "  -%c, ", def.short_name);
  int left_length = snprintf(left, sizeof left, "%s--%s%s%s", short_name, def.name,
                             def.value_name ? "=" : "", def.value_name ? def.value_name : "");
  const char* line = def.help;
  for (bool first = true;; first = false) {
    const char* end = strchr(line, '\n');
    int length = end ? (int)(end - line) : (int)strlen(line);
    if (first && left_length + 2 > HELP_COLUMN) out.add("%s\n", left);
    bool beside = first && left_length + 2 <= HELP_COLUMN;
    out.add("%-*s%.*s", HELP_COLUMN, beside ? left : "", length, line);
    if (!end) break;
    out.add("\n");
    line = end + 1;
  }
  int last_length = (int)strlen(strrchr(def.help, '\n') ? strrchr(def.help, '\n') + 1 : def.help);
  if (def.kind == value_kind::count) {
    char range[96];
    // A count whose default lies below its range is off until given.
    int n = def.initial < def.low
                ? snprintf(range, sizeof range, "(%lld to %lld)", def.low, def.high)
                : snprintf(range, sizeof range, "(%lld to %lld; default %lld)", def.low,
                           def.high, def.initial);
    if (HELP_COLUMN + last_length + 1 + n <= HELP_WIDTH)
      out.add(" %s", range);
    else
      out.add("\n%*s%s", HELP_COLUMN, "", range);
  } else if (def.kind == value_kind::share) {
    out.add(" (default %s)", sharing_name(SHARE_DEFAULT));
  } else if (def.kind == value_kind::walk) {
    out.add(" (default %s):", walks[0]->name);
    int width = 0;
    for (int i = 0; i < walk_count; i++) width = std::max(width, (int)strlen(walks[i]->name));
    for (int i = 0; i < walk_count; i++)
      out.add("\n%*s%-*s  %s", HELP_COLUMN + 2, "", width, walks[i]->name,
              walks[i]->description);
  }
  out.add("\n");
}

help_text help_lines;

int print_help() {
  help_text& out = help_lines;
  out.length = 0;  // a second call in one process (a test's) writes it once, not twice
  out.add("%s", usage_head);
  for (const option_def& def : option_table) describe(def, out);
  out.add("%s", usage_tail);
  write_text(out.text, out.length);
  return 0;
}

int print_version() {
  say("%s", version_text());
  return 0;
}

int print_option_list() {
  for (const option_def& def : option_table) {
    char short_name[3] = {'-', def.short_name, 0};
    say("--%s %s %s", def.name, def.short_name ? short_name : "-",
        def.value_name ? def.value_name : "-");
  }
  return 0;
}

// --- values ------------------------------------------------------------------

// One error line; the caller returns 255.
__attribute__((format(printf, 1, 2))) void option_error(const char* format, ...) {
  char message[256];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  say_last("c error: %s (see 'solver --help')", message);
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

// The walks of the table as a choice: "cc or prob", "cc, prob or x".
const char* walk_names() {
  static char names[256];
  size_t at = 0;
  for (int i = 0; i < walk_count; i++)
    at += snprintf(names + at, sizeof names - at, "%s%s",
                   i == 0 ? "" : i + 1 < walk_count ? ", " : " or ", walks[i]->name);
  return names;
}

// NAME or NAME:SETTINGS, the settings taken by the walk and copied into
// `settings` ("" for a plain NAME or NAME:).
const walk* take_one_walk(const char* spelled, const char* value, size_t length,
                          char (&settings)[run_options::MAX_SETTINGS]) {
  const char* colon = (const char*)memchr(value, ':', length);
  size_t name_length = colon ? (size_t)(colon - value) : length;
  char shown[64];
  snprintf(shown, sizeof shown, "%.*s", (int)(length < 48 ? length : 48), value);
  const walk* w = find_walk(value, name_length);
  if (!w) {
    option_error("'%s' wants %s, not '%s'", spelled, walk_names(), shown_argument(shown));
    return nullptr;
  }
  if (const char* why = w->unavailable ? w->unavailable() : nullptr) {
    say_last("c error: %s", why);
    return nullptr;
  }
  settings[0] = 0;
  if (colon) {
    constexpr size_t room = run_options::MAX_SETTINGS;
    size_t n = length - name_length - 1;
    snprintf(settings, room, "%.*s", (int)(n < room ? n : room - 1), colon + 1);
    if (n >= room || !(w->takes && w->takes(settings))) {
      option_error("'%s': the walk %s has no settings '%s'", spelled, w->name,
                   shown_argument(settings));
      return nullptr;
    }
  }
  return w;
}

// A walk, or with the parallel mode a comma-separated list of entries, each
// a walk with its settings; the first is the walk of a single run.  An
// entry may stand more than once: it then takes that many seeds a round.
bool take_walk(const char* spelled, const char* value, run_options* o) {
  int listed = 0;
  for (const char* at = value;; at++) {
    const char* comma = strchr(at, ',');
    size_t length = comma ? (size_t)(comma - at) : strlen(at);
    if (listed == run_options::MAX_LISTED_WALKS) {
      option_error("'%s' lists more than %d walks", spelled, run_options::MAX_LISTED_WALKS);
      return false;
    }
    const walk* w = take_one_walk(spelled, at, length, o->walk_settings[listed]);
    if (!w) return false;
    o->walk_list[listed++] = w;
    if (!comma) break;
    at = comma;
  }
  o->listed_walks = listed;
  o->walk = o->walk_list[0];
  o->walk_given = true;
  return true;
}

// The entries of a list whose walks can run in this build; *left_out is
// the first walk left out, or nullptr.
const char* runnable_entries(const char* list, const walk** left_out) {
  static char kept[256];
  size_t at = 0;
  *left_out = nullptr;
  for (const char* entry = list;;) {
    const char* comma = strchr(entry, ',');
    size_t length = comma ? (size_t)(comma - entry) : strlen(entry);
    const char* colon = (const char*)memchr(entry, ':', length);
    const walk* w = find_walk(entry, colon ? (size_t)(colon - entry) : length);
    if (w && w->unavailable && w->unavailable()) {
      if (!*left_out) *left_out = w;
    } else {
      at += snprintf(kept + at, sizeof kept - at, "%s%.*s", at ? "," : "", (int)length, entry);
    }
    if (!comma) break;
    entry = comma + 1;
  }
  return kept;
}

// FIRST..LAST, two seeds as "%d" would read them alone (an optional sign and
// decimal digits), FIRST not above LAST.
bool parse_seed_range(const char* text, int* first, int* last) {
  long long ends[2];
  const char* p = text;
  for (int k = 0; k < 2; k++) {
    if (k == 1) {
      if (strncmp(p, "..", 2) != 0) return false;
      p += 2;
    }
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') p++;
    if (*p < '0' || *p > '9') return false;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
      value = value * 10 + (*p - '0');
      if (value > 2147483648LL) return false;
    }
    ends[k] = negative ? -value : value;
    if (ends[k] < INT_MIN || ends[k] > INT_MAX) return false;
  }
  if (*p || ends[0] > ends[1]) return false;
  *first = (int)ends[0];
  *last = (int)ends[1];
  return true;
}

// Combinations that no single option can refuse alone, once all are read.
int check_combination(const run_options& o) {
  // Sharing asked for where there is nobody to share with is a mistake
  // of the command, not a run without it.
  if (o.share_given && o.share != 0 && sharing_directions(o) == 0) {
    option_error("'--share' needs '--jobs' and a walk list with cdcl and a walk that flips");
    return 255;
  }
  if (o.jobs >= 0) {
    if (o.seeds_given && (o.seed_text || o.seed_option_given)) {
      option_error("give the seeds either as SEED or by '--seeds', not both");
      return 255;
    }
    return -1;
  }
  if (o.listed_walks > 1) {
    option_error("'--walk' lists %d walks, which needs '--jobs'", o.listed_walks);
    return 255;
  }
  if (o.seeds_given) {
    option_error("'--seeds' needs '--jobs'");
    return 255;
  }
  return -1;
}

// Applies one option; `spelled` is how the command line named it, for the
// error lines.  Returns -1 to go on, or the exit status.
int apply(const option_def& def, const char* spelled, const char* value,
          run_options* o) {
  switch (def.kind) {
    case value_kind::seconds:
      if (!parse_seconds(value, &(o->*def.seconds_field))) {
        option_error("'%s' wants a number of seconds above 0, not '%s'", spelled,
                     shown_argument(value));
        return 255;
      }
      return -1;
    case value_kind::count: {
      int n;
      if (!parse_count(value, &n) || n < def.low || n > def.high) {
        option_error("'%s' wants a number of %s from %lld to %lld, not '%s'", spelled,
                     def.unit, def.low, def.high, shown_argument(value));
        return 255;
      }
      o->*def.count_field = n;
      return -1;
    }
    case value_kind::seed:
      if (!scan_seed(value, &(o->*def.count_field))) {
        option_error("'%s' wants a 32-bit decimal integer, not '%s'", spelled,
                     shown_argument(value));
        return 255;
      }
      o->seed_option_given = true;
      return -1;
    case value_kind::walk: return take_walk(spelled, value, o) ? -1 : 255;
    case value_kind::seeds:
      if (!parse_seed_range(value, &o->seeds_first, &o->seeds_last)) {
        option_error("'%s' wants FIRST..LAST, two 32-bit integers with FIRST not "
                     "above LAST, not '%s'", spelled, shown_argument(value));
        return 255;
      }
      o->seeds_given = true;
      return -1;
    case value_kind::share:
      if (!parse_sharing(value, &o->share)) {
        option_error("'%s' wants 'none' or a comma-separated list of 'phases' and "
                     "'starts', not '%s'", spelled, shown_argument(value));
        return 255;
      }
      o->share_given = true;
      return -1;
    case value_kind::none: o->*def.flag_field = true; return -1;
    case value_kind::action: return def.act();
  }
  return -1;
}

bool takes_value(const option_def& def) {
  return def.kind == value_kind::seconds || def.kind == value_kind::count ||
         def.kind == value_kind::seed || def.kind == value_kind::walk ||
         def.kind == value_kind::seeds || def.kind == value_kind::share;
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

// The seed argument against --seed, once every argument is seen: -1 to go
// on, or 255 after the error line.
int settle_seed(run_options* o) {
  if (!o->seed_text) return -1;
  int seed;
  if (!scan_seed(o->seed_text, &seed)) {
    say_last("c error: the seed '%s' is not a 32-bit decimal integer",
             shown_argument(o->seed_text));
    return 255;
  }
  if (o->seed_option_given && seed != o->seed) {
    char option_seed[16];
    snprintf(option_seed, sizeof option_seed, "%d", o->seed);
    option_error("the seed argument '%s' is not the seed %s of '--seed'",
                 shown_argument(o->seed_text), option_seed);
    return 255;
  }
  o->seed = seed;
  return -1;
}

void take_positional(const char* arg, run_options* o) {
  if (!o->file)
    o->file = arg;
  else if (!o->seed_text)
    o->seed_text = arg;
}

}  // namespace

run_options::run_options() {
  for (const option_def& def : option_table) {
    switch (def.kind) {
      case value_kind::seconds: this->*def.seconds_field = 0; break;
      case value_kind::count: this->*def.count_field = (int)def.initial; break;
      case value_kind::none: this->*def.flag_field = false; break;
      case value_kind::seed: this->*def.count_field = DEFAULT_SEED; break;
      case value_kind::walk:
        walk = walk_list[0] = walks[0];
        walk_settings[0][0] = 0;
        listed_walks = 1;
        walk_given = false;
        left_out = nullptr;
        break;
      case value_kind::seeds: seeds_given = false, seeds_first = seeds_last = 0; break;
      case value_kind::share: share = SHARE_DEFAULT, share_given = false; break;
      case value_kind::action: break;
    }
  }
}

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
      if (takes_value(*def)) {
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
      if (takes_value(*def)) {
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
  int status = settle_seed(o);
  if (status >= 0) return status;
  // The mode's own list when none is given; it is not a list given.
  if (o->jobs >= 0 && !o->walk_given) {
    const char* list = (o->jobs == 0 ? usable_cores() : o->jobs) == 1
                           ? DEFAULT_ONE_WORKER_WALK
                           : runnable_entries(DEFAULT_PARALLEL_WALKS, &o->left_out);
    bool taken = take_walk("--walk", list, o);
    assert(taken);
    (void)taken;
    o->walk_given = false;
  }
  return check_combination(*o);
}

int sharing_directions(const run_options& o) {
  if (o.jobs < 0) return 0;
  bool engine = false, walker = false;
  for (int k = 0; k < o.listed_walks; k++) {
    engine = engine || o.walk_list[k]->join_exchange;
    walker = walker || o.walk_list[k]->flips;
  }
  return engine && walker ? o.share : 0;
}

const char* sharing_name(int bits) {
  static const char* const names[] = {"none", "phases", "starts", "phases,starts"};
  return names[bits & 3];
}

int usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

const char* version_text() {
  return SOLVER_COMMIT[0] ? "solver " SOLVER_VERSION " (commit " SOLVER_COMMIT ")"
                          : "solver " SOLVER_VERSION;
}

bool scan_seed(const char* text, int* seed) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  const char* digits = p;
  if (*digits == '+' || *digits == '-') digits++;
  if (*digits < '0' || *digits > '9') return false;
  errno = 0;
  char* end;
  long long value = strtoll(p, &end, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  *seed = (int)value;
  return true;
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
