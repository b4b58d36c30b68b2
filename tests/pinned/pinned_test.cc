// Pinned runs: every row of runs.txt names an instance, a seed and the
// tunables of the run, and holds a hash of the run's whole output.  Any
// change to the course of a run on any of them fails here; a change that
// means to alter runs says so by changing the table.
//
// Regenerating the table after such a change (it prints the new table):
//   build/tests/pinned/pinned_test --print-table > runs.new &&
//     mv runs.new tests/pinned/runs.txt
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dimacs_check.h"
#include "planted.h"
#include "temp_dir.h"

namespace {

struct Row {
  std::string name;
  std::string file;  // real/NAME, examples/NAME or planted:OPTIONS
  std::string seed;
  std::string hash;
  // name=value (tunables.h), or -OPTION for the solver's command line
  std::vector<std::string> settings;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

std::string hex(uint64_t h) {
  char buf[17];
  snprintf(buf, sizeof buf, "%016llx", (unsigned long long)h);
  return buf;
}

// The table's lines: rows, and comments and blank lines kept as they are
// for --print-table.
struct Line {
  std::string text;
  bool is_row = false;
  Row row;
};

std::vector<Line> read_table() {
  std::ifstream in(PINNED_TABLE);
  if (!in) {
    fprintf(stderr, "cannot read %s\n", PINNED_TABLE);
    abort();
  }
  std::vector<Line> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    number++;
    Line line;
    line.text = text;
    std::istringstream words(text);
    Row& row = line.row;
    if ((words >> row.name) && row.name[0] != '#') {
      if (!(words >> row.file >> row.seed >> row.hash)) {
        fprintf(stderr, "%s:%d: a row needs a name, a file, a seed and a hash\n",
                PINNED_TABLE, number);
        abort();
      }
      for (std::string s; words >> s;) row.settings.push_back(s);
      line.is_row = true;
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<Row> rows() {
  std::vector<Row> out;
  for (const Line& line : read_table())
    if (line.is_row) out.push_back(line.row);
  return out;
}

// "planted:vars=3000,clauses=12600,k=3,seed=1,units=0,chains=0,repeats=0",
// any field left out at its default, and these that add clauses after the
// planted ones, each satisfied by the planted model:
//   long=N,length=L  N clauses of L distinct variables (length 16 default)
//   hubs=N           the first k variables are hubs: one clause of their
//                    k literals that the model makes true, and for each hub
//                    N clauses of its other literal and k - 1 others of
//                    the first half of the variables, one of them true in
//                    the model (the other half keeps many models).  When the walk has every hub
//                    at the other value, that one clause is unsatisfied and
//                    flipping any of its variables breaks about N / 2^(k-1)
//                    clauses: hundreds, past the weights' cap
struct PinnedFormula {
  PlantedOptions planted{0, 0};
  int long_clauses = 0, long_length = 16, hubs = 0;
};

PinnedFormula pinned_formula(const std::string& source) {
  PinnedFormula f;
  PlantedOptions& o = f.planted;
  std::istringstream fields(source.substr(source.find(':') + 1));
  for (std::string field; std::getline(fields, field, ',');) {
    size_t eq = field.find('=');
    std::string name = field.substr(0, eq);
    long long value = std::stoll(field.substr(eq + 1));
    if (name == "vars") o.vars = (int)value;
    else if (name == "clauses") o.clauses = value;
    else if (name == "k") o.k = (int)value;
    else if (name == "seed") o.seed = (unsigned)value;
    else if (name == "units") o.units = (int)value;
    else if (name == "chains") o.chains = (int)value;
    else if (name == "repeats") o.repeats = (int)value;
    else if (name == "long") f.long_clauses = (int)value;
    else if (name == "length") f.long_length = (int)value;
    else if (name == "hubs") f.hubs = (int)value;
    else throw std::invalid_argument("no planted option " + name);
  }
  return f;
}

// The planted text with the added clauses, drawn from a splitmix64 sequence
// of the planted seed, so that the text is the same everywhere.
std::string pinned_cnf(const PinnedFormula& f) {
  std::string text = planted_cnf(f.planted);
  if (f.long_clauses == 0 && f.hubs == 0) return text;
  std::vector<char> model = planted_model(f.planted);
  uint64_t state = f.planted.seed;
  auto below = [&state](int n) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return (int)((z ^ (z >> 31)) % (uint64_t)n);
  };
  const int vars = f.planted.vars;
  auto literal = [&](int v, bool sign) { return std::to_string(sign ? v : -v) + " "; };
  // A clause of `length` distinct variables from first .. first + count - 1
  // with random signs, after the literal of `hub` that the model makes
  // false when hub is not 0, drawn again until the model satisfies it.
  auto satisfied_clause = [&](int hub, int length, int first, int count) {
    for (;;) {
      std::vector<int> chosen;
      std::string clause;
      if (hub) {
        chosen.push_back(hub);
        clause = literal(hub, model[hub] != 1);
      }
      bool satisfied = false;
      while ((int)chosen.size() < length) {
        int v = first + below(count);
        if (std::find(chosen.begin(), chosen.end(), v) != chosen.end()) continue;
        chosen.push_back(v);
        bool sign = below(2) == 1;
        satisfied = satisfied || (model[v] == 1) == sign;
        clause += literal(v, sign);
      }
      if (satisfied) return clause + "0\n";
    }
  };
  std::string added;
  for (int i = 0; i < f.long_clauses; i++) added += satisfied_clause(0, f.long_length, 1, vars);
  const int k = f.planted.k;
  long long hub_clauses = 0;
  if (f.hubs > 0) {
    for (int h = 1; h <= k; h++) added += literal(h, model[h] == 1);
    added += "0\n";
    hub_clauses = 1 + (long long)k * f.hubs;
  }
  for (int h = 1; f.hubs > 0 && h <= k; h++)
    for (int i = 0; i < f.hubs; i++) added += satisfied_clause(h, k, k + 1, vars / 2 - k);
  // The header counts the added clauses too.
  size_t header_end = text.find('\n');
  std::istringstream header(text.substr(0, header_end));
  std::string p, cnf;
  long long v, c;
  header >> p >> cnf >> v >> c;
  return "p cnf " + std::to_string(v) + " " + std::to_string(c + f.long_clauses + hub_clauses) +
         text.substr(header_end) + added;
}

const TempDir& temp_dir() {
  static TempDir dir("solver-pinned");
  return dir;
}

std::string instance_path(const std::string& file) {
  if (file.compare(0, 8, "planted:") == 0) {
    std::string name;
    for (char c : file.substr(8)) name += isalnum((unsigned char)c) ? c : '_';
    return temp_dir().write(name + ".cnf", pinned_cnf(pinned_formula(file)));
  }
  if (file.compare(0, 9, "examples/") == 0)
    return std::string(PROJECT_DIR) + "/" + file;
  return std::string(TEST_DATA_DIR) + "/" + file;
}

// Tunables go to pinned_run; a setting that starts with "-" is an option
// of the solver's command line, given before the file.
SolverRun run_row(const Row& row) {
  std::vector<std::string> args, solver_options;
  for (const std::string& s : row.settings)
    (s[0] == '-' ? solver_options : args).push_back(s);
  args.push_back("--");
  args.insert(args.end(), solver_options.begin(), solver_options.end());
  args.push_back(instance_path(row.file));
  args.push_back(row.seed);
  RunOptions options;
  options.timeout_seconds = 60;
  return run_program(PINNED_RUN, args, options);
}

class Pinned : public ::testing::TestWithParam<Row> {};

TEST_P(Pinned, OutputHashIsTheTablesHash) {
  const Row& row = GetParam();
  bool needs_engine = false;
  for (const std::string& s : row.settings)
    needs_engine |= s == "--walk=cdcl" || s == "--walk=auto";
  if (needs_engine && !PINNED_HAVE_ENGINE)
    GTEST_SKIP() << "no complete engine in this build (libcadical-dev)";
  SolverRun run = run_row(row);
  std::string start = run.out.substr(0, 300);
  ASSERT_EQ(run.status, 0) << run.err << start;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(hex(fnv1a(run.out)), row.hash)
      << "the run has changed; if that is meant, regenerate the table "
         "(pinned_test --print-table).  Output begins:\n"
      << start;
}

INSTANTIATE_TEST_SUITE_P(Runs, Pinned, ::testing::ValuesIn(rows()),
                         [](const auto& info) {
                           std::string name;
                           for (char c : info.param.name)
                             name += isalnum((unsigned char)c) ? c : '_';
                           return name;
                         });

// A row in the table's columns.
std::string format_row(const Row& row, const std::string& hash) {
  char buf[256];
  snprintf(buf, sizeof buf, "%-24s %-60s %4s %s", row.name.c_str(),
           row.file.c_str(), row.seed.c_str(), hash.c_str());
  std::string text = buf;
  for (const std::string& s : row.settings) text += " " + s;
  return text;
}

// The table with every hash recomputed: comments and blank lines as they
// are, rows in aligned columns.
int print_table() {
  for (const Line& line : read_table()) {
    if (!line.is_row) {
      printf("%s\n", line.text.c_str());
      continue;
    }
    const Row& row = line.row;
    SolverRun run = run_row(row);
    if (run.status != 0) {
      fprintf(stderr, "%s: status %d, signal %d\n%s", row.name.c_str(),
              run.status, run.signal, run.err.c_str());
      return 1;
    }
    printf("%s\n", format_row(row, hex(fnv1a(run.out))).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--print-table") return print_table();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
