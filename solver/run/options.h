// The command line: options in GNU form anywhere among the file and the
// seed, and what they ask of the run.  Every option is one entry of the
// table in options.cc, which gives its names, its value, its range, its
// default and its help; the parse, --help, --list-options and the error
// lines all come from there.
#pragma once

struct walk;

// The seed when the command line gives none, so that a run stays repeatable.
constexpr int DEFAULT_SEED = 1;

// What the complete engine and the walks of the parallel mode exchange
// (--share, parallel/cooperation.h), as bits of run_options::share.
constexpr int SHARE_PHASES = 1;
constexpr int SHARE_STARTS = 2;
// Without --share (bench/README.md, "Cooperation in the parallel mode",
// has the figures that chose it).
constexpr int SHARE_DEFAULT = 0;

// The walk list of --jobs without --walk, chosen by measurement
// (bench/README.md, "The engine in the default list"): the complete engine
// first, so that every run of two workers or more has one, and then one in
// every eight workers; the walks dealt the rest.  A build without the
// engine leaves it out.  One worker runs auto's turns of a walk and the
// engine.  --walk=cc gives 8 seeds of cc alone.
#define DEFAULT_PARALLEL_WALKS \
  "cdcl,cc,prob:restarts,prob:norestarts,cc,prob:restarts,prob:norestarts,prob:norestarts"
#define DEFAULT_ONE_WORKER_WALK "auto"

struct run_options {
  const char* file = nullptr;       // the instance, "-" for standard input
  const char* seed_text = nullptr;  // the seed argument as given, nullptr for none
  // The seed of the run: the seed argument's, --seed's, or DEFAULT_SEED.
  // parse_options() sets it once every argument is seen.
  int seed;
  bool seed_option_given = false;   // --seed was given
  // The options of the table, at their defaults until the parse sets them.
  double time_limit;                // seconds of wall-clock time, 0 for none
  int cutoff;                       // flips of one try
  int tries;                        // tries of the run
  bool no_model;                    // the status line without value lines
  bool verbose;                     // comment lines on the run
  bool competition;                 // the status 10, 20 or 0 by the answer
  const struct walk* walk;          // the search (walk.h), the list's first
  // The parallel mode (parallel.h): workers, -1 without the mode, 0 for
  // one per usable core; the entries of the walk list dealt to them in
  // turn, each a walk and its settings ("" for its defaults), an entry
  // that stands k times in the list taking k seeds a round; the seeds.
  int jobs;
  static constexpr int MAX_LISTED_WALKS = 16;
  static constexpr int MAX_SETTINGS = 48;  // bytes of an entry's settings, the 0 included
  const struct walk* walk_list[MAX_LISTED_WALKS];
  char walk_settings[MAX_LISTED_WALKS][MAX_SETTINGS];
  int listed_walks;
  bool walk_given;                  // --walk was given (else the mode's default list)
  // A walk of the mode's default list that cannot run in this build, and
  // which the list leaves out; nullptr for none.
  const struct walk* left_out;
  bool seeds_given;
  int seeds_first, seeds_last;
  // What the complete engine and the walks exchange in the mode
  // (cooperation.h): SHARE_* bits.
  int share;
  bool share_given;
  run_options();
};

// Fills `options` from the arguments, applying them in order, and then
// settles the seed, so that a bad one is refused before the file is read.
// Returns -1 when the run goes on, otherwise the exit status: 0 after the
// usage text, the version line or the option list, 255 after the error
// line of the first bad option or value, of a bad seed argument, or of a
// seed argument that --seed contradicts.
int parse_options(int argc, char** argv, run_options* options);

// The run that the options ask for: read, propagate, search, answer.
// Returns the exit status (driver.cc).
int run_solver(const run_options& options);

// The program and its build, "solver 1.1.0 (commit 12a85fa)".
const char* version_text();

// Up to forty bytes of an argument with control bytes as '?', and "..."
// after a longer one, so that an error line that shows it stays one line.
// The text lives until the next call.
const char* shown_argument(const char* text);

// The directions that the run takes: those of --share when the mode runs a
// walk list with an engine that exchanges (walk::join_exchange) and a walk
// that flips, else none.
int sharing_directions(const run_options& o);
// The directions as --share names them: "none", "phases", "starts" or
// "phases,starts".
const char* sharing_name(int directions);

// The cores this process may use (its CPU affinity), at least one: the
// workers of -j 0.
int usable_cores();

// The seed as C's "%d" reads it: leading white space, an optional sign,
// decimal digits, and the scan stops at the first other character.  False
// when the text does not begin with an integer or the integer exceeds 32
// bits.
bool scan_seed(const char* text, int* seed);
