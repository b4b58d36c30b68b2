// What the options target and its corpus replay do with one input: the
// bytes, split at every NUL byte, are the arguments after the program's
// name, and parse_options() takes them with standard output captured.  A
// parse ends in one of three ways, each held to what it promises:
//   the run goes on (-1): nothing written, every option within its range,
//     the file and the seed (when given) arguments of the command line;
//   an answer (0): exactly the text of --help, --version or --list-options
//     as a command line of that option alone gives it;
//   a refusal (255): one line, "c error: ... (see 'solver --help')", with
//     no control byte in it.
// No parse may change its arguments.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "run/options.h"
#include "walks/walk.h"

namespace options_steps_detail {

struct Parse {
  int argc;
  char** argv;
  run_options* options;
  int status;
};
inline Parse& parse() {
  static Parse p;
  return p;
}

// Parses the arguments; returns what the parse wrote.
inline std::string parsed(std::vector<std::string>& args, run_options* options) {
  std::vector<char*> argv;
  static char program[] = "solver";
  argv.push_back(program);
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  parse() = {(int)argv.size() - 1, argv.data(), options, 0};
  return capture_stdout([] {
    Parse& p = parse();
    p.status = parse_options(p.argc, p.argv, p.options);
  });
}

// The three answers, each from a command line of its option alone.
inline const std::vector<std::string>& answers() {
  static std::vector<std::string> texts;
  if (texts.empty())
    for (const char* option : {"--help", "--version", "--list-options"}) {
      std::vector<std::string> args = {option};
      run_options o;
      texts.push_back(parsed(args, &o));
    }
  return texts;
}

// One error line with the hint to --help; a bad seed argument and a walk
// list that names the complete engine where the build has none are the
// refusals without it, each its one documented line.
inline std::string refusal_fault(const std::string& out) {
  const std::string head = "c error: ", tail = " (see 'solver --help')\n";
  const std::string seed = "c error: the seed '", seed_tail = "' is not a 32-bit decimal integer\n";
  bool hinted = out.size() >= head.size() + tail.size() && out.compare(0, head.size(), head) == 0 &&
                out.compare(out.size() - tail.size(), tail.size(), tail) == 0;
  bool bad_seed = out.size() >= seed.size() + seed_tail.size() &&
                  out.compare(0, seed.size(), seed) == 0 &&
                  out.compare(out.size() - seed_tail.size(), seed_tail.size(), seed_tail) == 0 &&
                  std::count(out.begin(), out.end(), '\n') == 1;
  const std::string engine = "c error: no complete engine: ",
                    engine_tail = " is not there (it is built with libcadical-dev)\n";
  bool no_engine = out.size() >= engine.size() + engine_tail.size() &&
                   out.compare(0, engine.size(), engine) == 0 &&
                   out.compare(out.size() - engine_tail.size(), engine_tail.size(),
                               engine_tail) == 0 &&
                   std::count(out.begin(), out.end(), '\n') == 1;
  if (!hinted && !bad_seed && !no_engine)
    return "a refusal that is not one error line: '" + out + "'";
  for (size_t k = 0; k + 1 < out.size(); k++) {
    unsigned char b = (unsigned char)out[k];
    if (b < 32 || b == 127) return "a refusal with a control byte at " + std::to_string(k);
  }
  return "";
}

inline bool is_argument(const char* p, const std::vector<char*>& argv) {
  for (size_t i = 1; i < argv.size(); i++)
    if (p == argv[i]) return true;
  return false;
}

inline std::string go_on_fault(const run_options& o, const std::string& out) {
  if (!out.empty()) return "a parse that goes on wrote '" + out + "'";
  bool walk_of_table = false;
  for (int k = 0; k < walk_count; k++) walk_of_table = walk_of_table || o.walk == walks[k];
  if (!walk_of_table) return "a walk that is not in the table";
  if (!(o.time_limit == 0 || (o.time_limit > 0 && std::isfinite(o.time_limit))))
    return "a time limit of " + std::to_string(o.time_limit);
  if (o.cutoff < 0) return "a cutoff of " + std::to_string(o.cutoff);
  if (o.tries < 1) return "tries " + std::to_string(o.tries);
  if (o.seed_text && !o.file) return "a seed without a file";
  return "";
}

}  // namespace options_steps_detail

// Returns "" or the first fault found; *status gets what the parse returned.
inline std::string options_steps(const uint8_t* data, size_t size, int* status = nullptr) {
  using namespace options_steps_detail;
  const std::vector<std::string>& known = answers();
  std::vector<std::string> args;
  if (size > 0) {
    args.emplace_back();
    for (size_t k = 0; k < size; k++) {
      if (data[k] == 0)
        args.emplace_back();
      else
        args.back() += (char)data[k];
    }
  }
  const std::vector<std::string> given = args;
  run_options o;
  std::string out = parsed(args, &o);
  if (status) *status = parse().status;
  if (args != given) return "the parse changed its arguments";
  switch (parse().status) {
    case -1: {
      std::vector<char*> argv = {nullptr};
      for (std::string& a : args) argv.push_back(&a[0]);
      if ((o.file && !is_argument(o.file, argv)) ||
          (o.seed_text && !is_argument(o.seed_text, argv)))
        return "a file or seed that is no argument";
      return go_on_fault(o, out);
    }
    case 0:
      for (const std::string& text : known)
        if (out == text) return "";
      return "an answer unlike any of --help, --version and --list-options";
    case 255: return refusal_fault(out);
    default: return "the status " + std::to_string(parse().status);
  }
}
