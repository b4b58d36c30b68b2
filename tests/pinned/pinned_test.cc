// Pinned runs: every row of runs.txt names an instance, a seed and the
// tunables of the run, and holds a hash of the run's whole output.  Any
// change to the course of a run on any of them fails here; a change that
// means to alter runs says so by changing the table.
//
// Regenerating the table after such a change (it prints the new table):
//   build/tests/pinned/pinned_test --print-table > runs.new &&
//     mv runs.new tests/pinned/runs.txt
#include <gtest/gtest.h>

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

// "planted:vars=3000,clauses=12600,k=3,seed=1,units=0,chains=0,repeats=0", any
// field left out at its default.
PlantedOptions planted_options(const std::string& source) {
  PlantedOptions o{0, 0};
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
    else throw std::invalid_argument("no planted option " + name);
  }
  return o;
}

const TempDir& temp_dir() {
  static TempDir dir("solver-pinned");
  return dir;
}

std::string instance_path(const std::string& file) {
  if (file.compare(0, 8, "planted:") == 0) {
    std::string name;
    for (char c : file.substr(8)) name += isalnum((unsigned char)c) ? c : '_';
    return temp_dir().write(name + ".cnf", planted_cnf(planted_options(file)));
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
