// The command line: options in GNU form anywhere among the file and the
// seed, and what they ask of the run.
#pragma once

enum walk_kind { WALK_CC, WALK_PROB };

struct run_options {
  const char* file = nullptr;       // the instance, "-" for standard input
  const char* seed_text = nullptr;  // the seed as given, nullptr for none
  double time_limit = 0;            // seconds of wall-clock time, 0 for none
  int cutoff = 2000000000;          // flips of one try
  int tries = 10001;                // tries of the run
  bool no_model = false;            // the status line without value lines
  bool verbose = false;             // comment lines on the run
  bool competition = false;         // the status 10, 20 or 0 by the answer
  walk_kind walk = WALK_CC;
};

// Fills `options` from the arguments.  Returns -1 when the run goes on,
// otherwise the exit status: 0 after the usage text or the version line,
// 255 after the error line of a bad option or value.
int parse_options(int argc, char** argv, run_options* options);

// The program and its build, "solver 1.1.0 (commit 12a85fa)".
const char* version_text();

// Up to forty bytes of an argument with control bytes as '?', and "..."
// after a longer one, so that an error line that shows it stays one line.
// The text lives until the next call.
const char* shown_argument(const char* text);
