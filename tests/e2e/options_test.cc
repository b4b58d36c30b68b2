// The command line of the solver binary: options anywhere among the file
// and the seed, their values and errors, and what each option does to the
// run.  Runs without options must print exactly what the build before the
// options printed; the expected outputs are kept here as hashes.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dimacs_check.h"
#include "temp_dir.h"

namespace {

const std::string kData = TEST_DATA_DIR;
const std::string kUf50 = kData + "/../../examples/uf50-01.cnf";
const std::string kNoModel = kData + "/../../examples/no-model.cnf";

// Unit clauses (x1) and (-x1): propagation refutes the formula, and the run
// answers at once, whatever its budgets.
const char kConflict[] = "p cnf 3 4\n1 0\n-1 0\n1 2 0\n-2 3 0\n";

// Removed with everything in it when the test program ends.
const std::string& temp_dir() {
  static TempDir dir("solver-options");
  return dir.path();
}

std::string write_file(const std::string& name, const std::string& text) {
  std::string path = temp_dir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The output without its comment lines.
std::string without_comments(const std::string& text) {
  std::string kept;
  for (const std::string& line : split_lines(text))
    if (line.rfind("c ", 0) != 0) kept += line + "\n";
  return kept;
}

std::vector<std::string> with(std::vector<std::string> args,
                              const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The one comment line of a verbose run that begins with `prefix`.
std::string verbose_line(const std::string& out, const std::string& prefix) {
  for (const std::string& line : split_lines(out))
    if (line.rfind(prefix, 0) == 0) return line;
  return "";
}

// "c summary: tries T, flips F, ..." as {T, F}; {-1, -1} when missing.
std::pair<long long, long long> summary_counts(const std::string& out) {
  std::string line = verbose_line(out, "c summary: tries ");
  long long tries, flips;
  if (sscanf(line.c_str(), "c summary: tries %lld, flips %lld, ", &tries, &flips) != 2)
    return {-1, -1};
  return {tries, flips};
}

// "solver X.Y.Z" and, from a git checkout, " (commit HEX)", then a newline.
bool is_version_line(const std::string& text) {
  unsigned major, minor, patch;
  int end = 0;
  if (sscanf(text.c_str(), "solver %u.%u.%u%n", &major, &minor, &patch, &end) != 3)
    return false;
  std::string rest = text.substr(end);
  if (rest == "\n") return true;
  const std::string open = " (commit ", close = ")\n";
  if (rest.size() <= open.size() + close.size() || rest.rfind(open, 0) != 0 ||
      rest.compare(rest.size() - close.size(), close.size(), close) != 0)
    return false;
  std::string hex = rest.substr(open.size(), rest.size() - open.size() - close.size());
  return hex.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The build before the options, on bundled files: status and hash of the
// whole standard output.  A "@" file is kConflict.
struct Plain {
  const char* file;  // under tests/data
  const char* seed;  // nullptr: no seed argument
  uint64_t hash;
};
const Plain kPlain[] = {
    {"real/aim-50-2_0-yes1-1.cnf", "1", 0x3f9bff826a1b9a2full},
    {"real/ais8.cnf", "1", 0xcce2b2b2bf7c8d96ull},
    {"real/ais8.cnf", "5", 0x327117c76003e834ull},
    {"real/ais8.cnf", "-7", 0xbe997c5424637138ull},
    {"real/bw_large.a.cnf", "1", 0x3a79049c1fffd98dull},
    {"real/jnh1.cnf", "1", 0x895e000e272ceef7ull},
    {"real/jnh1.cnf", "5", 0x0b000fc4ee92088eull},
    {"real/jnh1.cnf", "-7", 0x2af2cafb7ead9152ull},
    {"real/par8-2.cnf", "1", 0xdd1d5ff391dea344ull},
    {"real/qg3-08.cnf", "1", 0x56fd6a8969842121ull},
    {"real/qg3-08.cnf", "5", 0x70c622a905a01987ull},
    {"real/qg3-08.cnf", "-7", 0x0ebaa490cf3da74dull},
    {"real/uf20-01.cnf", "1", 0x4f0102eec41ba1dcull},
    {"real/uf20-01.cnf", "5", 0xdb09351d0b7cc722ull},
    {"real/uf20-01.cnf", "-7", 0xa90492c3fef7fe9bull},
    {"real/uf250-01.cnf", "1", 0x5c4d27e34b1f9540ull},
    {"real/uf250-01.cnf", "5", 0x861a354d69117b50ull},
    {"real/uf250-01.cnf", "-7", 0xcd350c542f25afffull},
    {"../../examples/uf50-01.cnf", nullptr, 0x857cead09b308ea3ull},
    {"../../examples/uf50-01.cnf", " 12abc", 0x8f6d2e0a01907a6eull},
    // The build before answered 10001 failed checks and s UNKNOWN; now the
    // warning and s UNSATISFIABLE.
    {"@", "3", 0x5073a914640751c9ull},
};

// Without options the output is the earlier build's, byte for byte; a
// generous time limit and the verbose lines leave the rest of it alone.
class EarlierOutput : public testing::TestWithParam<Plain> {};

TEST_P(EarlierOutput, WithoutOptionsAndWithLimitOrVerbose) {
  const Plain& p = GetParam();
  std::string file = p.file[0] == '@' ? write_file("conflict.cnf", kConflict)
                                      : kData + "/" + p.file;
  std::vector<std::string> args{file};
  if (p.seed) args.push_back(p.seed);
  SolverRun plain = run_args(args);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(fnv1a(plain.out), p.hash);
  EXPECT_EQ(plain.err, "");

  SolverRun timed = run_args(with({"-t", "1000"}, args));
  EXPECT_EQ(timed.status, 0);
  EXPECT_EQ(timed.out, plain.out);

  SolverRun verbose = run_args(with(args, {"-v"}));
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(without_comments(verbose.out), without_comments(plain.out));
  EXPECT_NE(verbose_line(verbose.out, "c summary: tries "), "");
}

INSTANTIATE_TEST_SUITE_P(
    PlainCommandLine, EarlierOutput, testing::ValuesIn(kPlain),
    [](const testing::TestParamInfo<Plain>& info) {
      std::string name = std::to_string(info.index) + "_";
      for (const char* c = info.param.file; *c; c++)
        if (isalnum((unsigned char)*c)) name += *c;
      return name;
    });

TEST(PlainCommandLine, EarlierErrorsStayTheSame) {
  SolverRun r = run_args({"/nonexistent/x.cnf", "1"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "Invalid filename: /nonexistent/x.cnf\n");
  r = run_args({kUf50, "zz"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "c error: the seed 'zz' is not a 32-bit decimal integer\n");
  r = run_args({});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out.rfind("c usage: ", 0), 0u) << r.out;
}

// A control byte in the name would split the line; it shows as '?'.
TEST(PlainCommandLine, InvalidFilenameStaysOneLine) {
  SolverRun r = run_args({"/nonexistent/a\nb\tc\x7f" "d", "1"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "Invalid filename: /nonexistent/a?b?c?d\n");
}

// Options before, between and after the file and the seed bound the same
// run; "--" ends the options and "-" is standard input.
TEST(Options, AnywhereOnTheCommandLine) {
  SolverRun expected = run_args({kUf50, "4"});
  ASSERT_EQ(expected.status, 0);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-t", "10", kUf50, "4"},
           {kUf50, "4", "-t", "10"},
           {kUf50, "-t10", "4"},
           {"--time", "10", kUf50, "--tries=5", "4"},
           {"--time=10", "--", kUf50, "4"},
           {"--ti=10", "--cut", "2000000000", kUf50, "4"},  // unambiguous prefixes
           {"--walk=cc", kUf50, "4", "extra"},              // further arguments ignored
           {"--seed=4", kUf50},                             // the seed as an option
           {"--seed", "+4", kUf50, " 4"},                   // both, the same seed
       }) {
    SolverRun r = run_args(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, expected.out) << args[0];
  }
  RunOptions from_file;
  from_file.stdin_path = kUf50;
  SolverRun r = run_args({"-n", "-", "4"}, from_file);
  EXPECT_EQ(r.out, "s SATISFIABLE\n");
}

// A file named "-x": an option before "--", a file after it or as ./-x.
TEST(Options, DoubleDashEndsTheOptions) {
  write_file("-x", "p cnf 2 1\n1 2 0\n");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(temp_dir().c_str()), 0);
  SolverRun as_option = run_args({"-x", "1"});
  SolverRun after_dashes = run_args({"--", "-x", "1"});
  SolverRun dotted = run_args({"./-x", "1"});
  SolverRun seed_after_dashes = run_args({"--", "-x", "-v"});
  ASSERT_EQ(chdir(cwd), 0);

  EXPECT_EQ(as_option.status, 255);
  EXPECT_EQ(as_option.out, "c error: unknown option '-x' (see 'solver --help')\n");
  Cnf cnf;
  std::string error;
  ASSERT_TRUE(parse_cnf("p cnf 2 1\n1 2 0\n", cnf, error));
  EXPECT_EQ(after_dashes.status, 0);
  EXPECT_EQ(check_output(cnf, after_dashes.out), "");
  EXPECT_EQ(dotted.out, after_dashes.out);
  // After "--", "-v" is the seed, not an option.
  EXPECT_EQ(seed_after_dashes.status, 255);
  EXPECT_EQ(seed_after_dashes.out,
            "c error: the seed '-v' is not a 32-bit decimal integer\n");
}

// Each option with a good value and with bad ones.  A bad one is one
// error line that names the option, with the hint, and status 255.
TEST(Options, GoodAndBadValues) {
  Cnf cnf;
  std::string error;
  ASSERT_TRUE(read_cnf(kUf50, cnf, error)) << error;
  enum Expect { MODEL, STATUS_ONLY, UNKNOWN, ERROR };
  struct Case {
    std::vector<std::string> args;  // before the file and the seed
    Expect expect;
    const char* named;  // for ERROR: the option the line names
  };
  const std::vector<Case> cases = {
      {{"-t", "0.5"}, MODEL, nullptr},
      {{"--time=1e3"}, MODEL, nullptr},
      {{"--time=.25"}, MODEL, nullptr},
      {{"-t", "0"}, ERROR, "'-t'"},
      {{"--time=-1"}, ERROR, "'--time'"},
      {{"--time=abc"}, ERROR, "'--time'"},
      {{"--time=inf"}, ERROR, "'--time'"},
      {{"--time=0x10"}, ERROR, "'--time'"},
      {{"--time="}, ERROR, "'--time'"},
      {{"--cutoff=2147483647"}, MODEL, nullptr},
      {{"--cutoff", "0", "--tries=1"}, UNKNOWN, nullptr},
      {{"--cutoff=-1"}, ERROR, "'--cutoff'"},
      {{"--cutoff=2147483648"}, ERROR, "'--cutoff'"},
      {{"--cutoff=1k"}, ERROR, "'--cutoff'"},
      {{"--cutoff="}, ERROR, "'--cutoff'"},
      {{"--tries="}, ERROR, "'--tries'"},
      {{"--tries=1"}, MODEL, nullptr},
      {{"--tries=0"}, ERROR, "'--tries'"},
      {{"--tries=+3"}, ERROR, "'--tries'"},
      // Counts past 31 and 32 bits are refused, not taken modulo a width.
      {{"--tries=2147483648"}, ERROR, "'--tries'"},
      {{"--tries=4294967297"}, ERROR, "'--tries'"},
      {{"--cutoff=4294967297"}, ERROR, "'--cutoff'"},
      {{"--seed=2", "--tries=18446744073709551617"}, ERROR, "'--tries'"},
      {{"--seed=2"}, MODEL, nullptr},  // the seed argument is 2 as well
      {{"--seed=3"}, ERROR, "the seed argument '2' is not the seed 3 of '--seed'"},
      {{"--seed=x"}, ERROR, "'--seed'"},
      {{"--seed=4294967297"}, ERROR, "'--seed'"},
      {{"--walk=cc"}, MODEL, nullptr},
      {{"--walk=fast"}, ERROR, "'--walk'"},
      {{"--walk"}, ERROR, "'--walk'"},  // takes the file as its value
      {{"--walk="}, ERROR, "'--walk'"},
      {{"--walk=prob:fast"}, ERROR, "'--walk': the walk prob has no settings 'fast'"},
      {{"--walk=cc:"}, ERROR, "'--walk'"},
      {{"-n"}, STATUS_ONLY, nullptr},
      {{"--no-model"}, STATUS_ONLY, nullptr},
      {{"--no-model=1"}, ERROR, "'--no-model'"},
      {{"-nv"}, STATUS_ONLY, nullptr},
      {{"--verbose=yes"}, ERROR, "'--verbose'"},
      {{"--competition"}, MODEL, nullptr},
      {{"--competition=1"}, ERROR, "'--competition'"},
      {{"--frobnicate"}, ERROR, "'--frobnicate'"},
      {{"--c=1"}, ERROR, "'--c'"},  // --cutoff or --competition
      {{"-q"}, ERROR, "'-q'"},
      {{"-n5"}, ERROR, "'-5'"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    SolverRun r = run_args(with(c.args, {kUf50, "2"}));
    switch (c.expect) {
      case MODEL:
        EXPECT_EQ(r.status, c.args[0] == "--competition" ? 10 : 0);
        EXPECT_EQ(check_output(cnf, r.out), "");
        break;
      case STATUS_ONLY:
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(without_comments(r.out), "s SATISFIABLE\n");
        break;
      case UNKNOWN:
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "s UNKNOWN\n");
        break;
      case ERROR:
        EXPECT_EQ(r.status, 255);
        ASSERT_EQ(split_lines(r.out).size(), 1u) << r.out;
        EXPECT_EQ(r.out.rfind("c error: ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("(see 'solver --help')"), std::string::npos) << r.out;
        if (c.named) {
          EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
        }
        break;
    }
    EXPECT_EQ(r.err, "");
  }
  // A missing value at the end of the line.
  SolverRun r = run_args({kUf50, "1", "-t"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "c error: '-t' needs a value (see 'solver --help')\n");
}

TEST(Options, HelpAndVersion) {
  for (const char* help : {"-h", "--help", "--he"}) {
    SolverRun r = run_args({kUf50, help, "--bogus"});
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.out.rfind("usage: solver [OPTION]... FILE [SEED]\n", 0), 0u) << r.out;
    for (const char* option : {"--time", "--cutoff", "--tries", "--walk", "--no-model",
                               "--verbose", "--competition", "--version"})
      EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
  SolverRun r = run_args({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(is_version_line(r.out)) << r.out;
}

// --list-options: one line per option, LONG SHORT VALUE with '-' for none,
// for scripts that pass options on; every one of them is documented in the
// man page and the README.
TEST(Options, ListForScriptsAndEveryOneDocumented) {
  SolverRun r = run_args({"--list-options"});
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> lines = split_lines(r.out);
  for (const char* expected : {"--time -t S", "--cutoff - FLIPS", "--no-model -n -",
                               "--list-options - -"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  auto text_of = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::string man = text_of(kData + "/../../doc/solver.1");
  const std::string readme = text_of(kData + "/../../README.md");
  ASSERT_FALSE(man.empty());
  ASSERT_FALSE(readme.empty());
  // The man page writes a dash as \-.
  auto in_man = [&man](const std::string& name) {
    std::string escaped;
    for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    return man.find(escaped) != std::string::npos;
  };
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::string long_name, short_name, value;
    ASSERT_TRUE(words >> long_name >> short_name >> value) << line;
    EXPECT_EQ(long_name.rfind("--", 0), 0u) << line;
    EXPECT_TRUE(short_name == "-" || (short_name.size() == 2 && short_name[0] == '-')) << line;
    EXPECT_TRUE(in_man(long_name)) << long_name << " is not in doc/solver.1";
    EXPECT_NE(readme.find("`" + long_name), std::string::npos) << long_name << " is not in README.md";
    if (short_name != "-") {
      EXPECT_TRUE(in_man(short_name)) << short_name << " is not in doc/solver.1";
      EXPECT_NE(readme.find("`" + short_name), std::string::npos)
          << short_name << " is not in README.md";
    }
  }
}

// A bad seed or option value is refused before the file is opened: a FIFO
// that no one writes would block the open for good.
TEST(Options, CheckedBeforeTheFileIsRead) {
  std::string fifo = temp_dir() + "/unwritten";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  RunOptions options;
  options.timeout_seconds = 10;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {fifo, "zz"},
           {"-v", fifo, "99999999999"},
           {"--seed=1", fifo, "2"},
           {fifo, "--cutoff=x"},
       }) {
    SolverRun r = run_args(args, options);
    EXPECT_FALSE(r.timed_out) << args[1];
    EXPECT_EQ(r.status, 255) << args[1];
    ASSERT_EQ(split_lines(r.out).size(), 1u) << r.out;
    EXPECT_EQ(r.out.rfind("c error: ", 0), 0u) << r.out;
  }
}

// Options are applied in order, and the first bad one or the first that
// answers at once ends the parse: OPTIONS... --version tells whether the
// options are good without a file.
TEST(Options, AppliedInOrderUpToTheFirstBadOrAnswering) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool version;
  };
  for (const Case& c : std::vector<Case>{
           {{"--cutoff=100", "--walk=prob", "-nv", "--version"}, 0, true},
           {{"--cutoff=x", "--version"}, 255, false},
           {{"-t", "5", "--walk=sls", "--version"}, 255, false},
           {{"--version", "--cutoff=x"}, 0, true},
           {{"--list-options", "--bogus"}, 0, false},
       }) {
    SolverRun r = run_args(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(is_version_line(r.out), c.version) << r.out;
    if (c.status == 255) {
      EXPECT_EQ(split_lines(r.out).size(), 1u) << r.out;
    }
  }
}

// A later --walk replaces the earlier one whole, its settings too: the run
// is that of the last --walk alone, down to the prob walk's weights line,
// which tells whether it restarts.
TEST(Options, ALaterWalkReplacesTheEarlierWithItsSettings) {
  const std::string ais8 = kData + "/ais8.cnf";
  struct Case {
    std::vector<std::string> earlier;
    std::string last;
    std::string file;
  };
  for (const Case& c : std::vector<Case>{
           {{"--walk=prob:norestarts"}, "--walk=prob", ais8},
           {{"--walk=prob:restarts"}, "--walk=prob", kUf50},
           {{"--walk=prob:restarts"}, "--walk=prob:norestarts", ais8},
           {{"--walk=prob:norestarts"}, "--walk=cc", ais8},
       }) {
    SCOPED_TRACE(c.earlier[0] + " " + c.last);
    auto weights = [](const std::string& out) {
      std::string kept;
      for (const std::string& line : split_lines(out))
        if (line.rfind("c walk ", 0) == 0 || line.rfind("c prob walk", 0) == 0) kept += line + "\n";
      return kept;
    };
    SolverRun alone = run_args({"-v", c.last, c.file, "3"});
    SolverRun both = run_args(with(c.earlier, {"-v", c.last, c.file, "3"}));
    EXPECT_EQ(both.status, alone.status);
    EXPECT_NE(weights(alone.out), "");
    EXPECT_EQ(weights(both.out), weights(alone.out));
    EXPECT_EQ(without_comments(both.out), without_comments(alone.out));
  }
}

// The limit ends a run that has no model with "s UNKNOWN" and status 0,
// neither early nor much late.
TEST(TimeLimit, EndsTheSearchWithUnknown) {
  auto start = std::chrono::steady_clock::now();
  SolverRun r = run_args({"-t", "0.5", kNoModel});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "s UNKNOWN\n");
  EXPECT_GE(seconds, 0.45);
  EXPECT_LT(seconds, 3.0);

  // Verbose, a progress line comes after a second, and the summary says
  // why the run stopped, before the status line.
  r = run_args({kNoModel, "--time=1.3", "-v"});
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> lines = split_lines(r.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), "s UNKNOWN");
  EXPECT_NE(r.out.find("c summary: stopped by the time limit\n"), std::string::npos);
  auto [tries, flips] = summary_counts(r.out);
  EXPECT_EQ(tries, 1);
  std::string progress = verbose_line(r.out, "c progress: ");
  int try_number = -1, fewest = -1, end = 0;
  long long progress_flips = -1;
  double rate, since_start, memory;
  ASSERT_EQ(sscanf(progress.c_str(),
                   "c progress: try %d, flips %lld, %lf flips/s, fewest unsat %d, "
                   "%lf s, resident memory %lf MB%n",
                   &try_number, &progress_flips, &rate, &fewest, &since_start, &memory, &end),
            6)
      << progress;
  EXPECT_EQ((size_t)end, progress.size()) << progress;
  EXPECT_EQ(try_number, 1);  // as the summary counts them
  EXPECT_EQ(fewest, 1);  // every assignment of the file leaves one clause false
  EXPECT_GE(since_start, 1.0);
  EXPECT_GT(progress_flips, 0);
  EXPECT_LE(progress_flips, flips);
}

// A file that never delivers a byte: the limit ends the run while it reads.
TEST(TimeLimit, EndsARunThatIsStillReading) {
  std::string fifo = temp_dir() + "/never";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto start = std::chrono::steady_clock::now();
  RunOptions options;
  options.timeout_seconds = 20;
  SolverRun r = run_args({"-t", "0.3", fifo}, options);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "s UNKNOWN\n");
  EXPECT_LT(seconds, 3.0);
}

// A FIFO whose writer stays open but writes nothing: the run is still
// reading when the limit or a signal ends it, and -v still sums it up.
TEST(Verbose, TheSummaryWhileReading) {
  std::string fifo = temp_dir() + "/open";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int writer = open(fifo.c_str(), O_RDWR);  // does not wait for a reader
  ASSERT_GE(writer, 0);
  RunOptions options;
  options.timeout_seconds = 20;
  SolverRun r = run_args({"-v", "-t", "0.3", fifo}, options);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> lines = split_lines(r.out);
  ASSERT_GE(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines.back(), "s UNKNOWN");
  EXPECT_NE(r.out.find("c summary: stopped by the time limit\n"), std::string::npos) << r.out;
  EXPECT_EQ(summary_counts(r.out), std::make_pair(0LL, 0LL)) << r.out;
  EXPECT_EQ(r.out.find("c read "), std::string::npos) << r.out;

  RunningProgram child(SOLVER_BINARY, {"-v", fifo}, options);
  child.read_output(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  child.send_signal(SIGTERM);
  SolverRun e = child.finish();
  close(writer);
  EXPECT_EQ(e.signal, SIGTERM);
  EXPECT_NE(e.out.find("c summary: stopped by signal 15\n"), std::string::npos) << e.out;
  EXPECT_EQ(split_lines(e.out).back(), "s UNKNOWN");
}

// "VmRSS:" or "VmHWM:" of a process, in MB; -1 when missing.
double proc_status_mb(int pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + field.size()) / 1024;
  return -1;
}

double number_after(const std::string& line, const std::string& words) {
  size_t at = line.rfind(words);
  return at == std::string::npos ? -1 : std::atof(line.c_str() + at + words.size());
}

// The resident size of the progress line and the peak of the summary are
// what /proc shows of the run, within 10%.
TEST(Verbose, ResidentMemoryAsProcShowsIt) {
  // Some 80 MB: 600,000 clauses, a few flips a second.
  const int n = 200000;
  std::string text = "p cnf " + std::to_string(3 + n) + " " + std::to_string(3 * n + 8) + "\n";
  for (int x = 1; x <= 3; x++)
    for (int i = 0; i < n; i++) text += std::to_string(x) + " " + std::to_string(4 + i) + " 0\n";
  text += "1 2 3 0\n1 2 -3 0\n1 -2 3 0\n1 -2 -3 0\n-1 2 3 0\n-1 2 -3 0\n-1 -2 3 0\n-1 -2 -3 0\n";
  std::string file = write_file("resident.cnf", text);
  RunOptions options;
  options.timeout_seconds = 60;
  options.leak_check = false;
  auto start = std::chrono::steady_clock::now();
  RunningProgram child(SOLVER_BINARY, {"-v", file}, options);
  std::string out;
  while ((out = child.read_output(out.size() + 1)).find("c progress: ") == std::string::npos ||
         out.back() != '\n') {
    ASSERT_EQ(out.find("\ns "), std::string::npos) << out;
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << out;
  }
  double rss = proc_status_mb(child.pid(), "VmRSS:");
  double hwm = proc_status_mb(child.pid(), "VmHWM:");
  child.send_signal(SIGTERM);
  SolverRun e = child.finish();
  std::string progress = verbose_line(e.out, "c progress: ");
  std::string summary = verbose_line(e.out, "c summary: search ");
  double shown_rss = number_after(progress, "resident memory ");
  double shown_peak = number_after(summary, "peak resident memory ");
  ASSERT_GT(rss, 10);
  EXPECT_NEAR(shown_rss, rss, 0.1 * rss) << progress;
  EXPECT_NEAR(shown_peak, hwm, 0.1 * hwm) << summary;
  double instance_peak = number_after(verbose_line(e.out, "c resident memory "), "peak ");
  EXPECT_GT(instance_peak, 0);
  EXPECT_LE(instance_peak, shown_peak);
}

// The fewest unsatisfied clauses of a run without a model, in which try
// and after how many flips: a run cut off at those flips reaches the same
// fewest, and one cut off a flip earlier does not.
TEST(Verbose, TheFewestUnsatisfiedOfARunWithoutAModel) {
  if (access("/usr/bin/picosat", X_OK) != 0) GTEST_SKIP() << "picosat is not installed";
  // 40 variables and 320 random clauses of three: far above the threshold.
  uint64_t state = 99;
  auto draw = [&state](int n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (int)((state >> 33) % (uint64_t)n);
  };
  std::string text = "p cnf 40 320\n";
  for (int c = 0; c < 320; c++) {
    for (int j = 0; j < 3; j++) text += std::to_string((1 + draw(40)) * (draw(2) ? 1 : -1)) + " ";
    text += "0\n";
  }
  std::string file = write_file("dense.cnf", text);
  ASSERT_EQ(run_program("/usr/bin/picosat", {"-n", file}).status, 20);

  struct Fewest {
    int count = -1, in_try = -1;
    long long flips = -1;
  };
  auto fewest_of = [&file](const std::string& tries, long long cutoff) {
    SolverRun r = run_args({"-v", "--tries=" + tries, "--cutoff=" + std::to_string(cutoff), file});
    Fewest f;
    std::string line = verbose_line(r.out, "c summary: fewest unsatisfied ");
    sscanf(line.c_str(), "c summary: fewest unsatisfied %d, in try %d after %lld flip",
           &f.count, &f.in_try, &f.flips);
    EXPECT_EQ(split_lines(r.out).back(), "s UNKNOWN");
    return f;
  };
  Fewest one = fewest_of("1", 5000);
  ASSERT_GT(one.count, 0);
  EXPECT_EQ(one.in_try, 1);
  ASSERT_GT(one.flips, 0);
  Fewest at = fewest_of("1", one.flips);
  EXPECT_EQ(at.count, one.count);
  EXPECT_EQ(at.flips, one.flips);
  EXPECT_GT(fewest_of("1", one.flips - 1).count, one.count);
  Fewest three = fewest_of("3", 5000);
  EXPECT_LE(three.count, one.count);
  EXPECT_GE(three.in_try, 1);
  EXPECT_LE(three.in_try, 3);
}

// A signal with -v stops the search at its next chunk: the summary, the
// status line, and the end by the signal.
TEST(Verbose, ASignalStillGivesTheSummary) {
  SolverRun r = run_program("/usr/bin/timeout",
                            {"--preserve-status", "-s", "TERM", "0.5", SOLVER_BINARY,
                             "-v", kNoModel});
  EXPECT_EQ(r.status, 128 + 15);
  std::vector<std::string> lines = split_lines(r.out);
  ASSERT_GE(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines.back(), "s UNKNOWN");
  EXPECT_NE(r.out.find("c summary: stopped by signal 15\n"), std::string::npos) << r.out;
}

// The budgets: the verbose summary counts exactly the tries and flips that
// the budgets allow on a file without a model, and the failed checks of
// kConflict count the tries independently of it.
TEST(Budgets, TriesAndCutoffBoundTheRun) {
  struct Case {
    const char* tries;
    const char* cutoff;
    long long flips;
  };
  for (Case c : {Case{"1", "1000", 1000}, Case{"3", "5000", 15000},
                 Case{"2", "0", 0}, Case{"1", "40000", 40000}}) {
    SCOPED_TRACE(std::string(c.tries) + " tries of " + c.cutoff);
    SolverRun r = run_args({std::string("--tries=") + c.tries,
                            std::string("--cutoff=") + c.cutoff, "-v", kNoModel, "9"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(without_comments(r.out), "s UNKNOWN\n");
    EXPECT_EQ(split_lines(r.out).back(), "s UNKNOWN");
    EXPECT_EQ(summary_counts(r.out), std::make_pair(std::atoll(c.tries), c.flips));
  }
  std::string conflict = write_file("conflict_budget.cnf", kConflict);
  SolverRun refuted = run_args({"--tries", "3", "-v", conflict});
  EXPECT_EQ(without_comments(refuted.out), "s UNSATISFIABLE\n");
  EXPECT_EQ(summary_counts(refuted.out), std::make_pair(0LL, 0LL));
}

// On a satisfiable file the summary's flips are the flips the run needed:
// a cutoff of that many still finds the model, one fewer does not in the
// first try.
TEST(Verbose, SummaryCountsTheFlipsOfTheRun) {
  SolverRun r = run_args({"-v", kUf50, "3"});
  ASSERT_EQ(r.status, 0);
  auto [tries, flips] = summary_counts(r.out);
  ASSERT_EQ(tries, 1) << r.out;
  ASSERT_GT(flips, 0);
  SolverRun exact = run_args({"--tries=1", "--cutoff=" + std::to_string(flips), kUf50, "3"});
  EXPECT_EQ(exact.out, without_comments(r.out));
  SolverRun short_one =
      run_args({"--tries=1", "--cutoff=" + std::to_string(flips - 1), kUf50, "3"});
  EXPECT_EQ(short_one.out, "s UNKNOWN\n");
  // The first lines name the walk.
  EXPECT_NE(split_lines(r.out).at(1).find("walk cc"), std::string::npos) << r.out;
}

TEST(Competition, StatusByAnswer) {
  std::string empty_clause = write_file("empty_clause.cnf", "p cnf 2 2\n1 2 0\n0\n");
  struct Case {
    std::vector<std::string> args;
    int plain, competition;
  };
  for (const Case& c : std::vector<Case>{{{kUf50}, 0, 10},
                                         {{empty_clause}, 0, 20},
                                         {{"--tries=1", "--cutoff=100", kNoModel}, 0, 0}}) {
    SolverRun plain = run_args(c.args);
    SolverRun competition = run_args(with(c.args, {"--competition"}));
    EXPECT_EQ(plain.status, c.plain) << c.args[0];
    EXPECT_EQ(competition.status, c.competition) << c.args[0];
    EXPECT_EQ(competition.out, plain.out);
  }
}

}  // namespace
