// Damaged files and command lines, run against the solver binary.  A damaged
// file must give exactly one line that starts with "c error: PATH:LINE: "
// and the fault, status 255 and no status line; files that are only unusual
// (comments among the clauses, a SATLIB trailer, CRLF or CR line ends, very
// long lines) must still be solved.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dimacs_check.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  std::string out;
  int status;  // the exit status, or 128 + the signal
};

// Runs the binary with the given arguments (argv[1]...) and captures its
// standard output; a non-zero address_space limits the child's virtual
// memory to that many bytes, and a stdin_file is copied into a pipe on the
// child's standard input.
Result run(const std::vector<std::string>& args, long long address_space = 0,
           const std::string& stdin_file = "") {
  RunOptions options;
  options.address_space = address_space;
  if (!stdin_file.empty()) {
    options.stdin_path = stdin_file;
    options.stdin_pipe = true;
  }
  options.leak_check = false;
  SolverRun run = run_args(args, options);
  return Result{run.out, run.signal ? 128 + run.signal : run.status};
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> status_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> found;
  for (const std::string& l : lines)
    if (starts_with(l, "s ")) found.push_back(l);
  return found;
}

// Shows the start of an output in a failure message.
std::string head(const std::string& out) {
  return out.size() <= 300 ? out : out.substr(0, 300) + "...";
}

std::string repeat(const std::string& s, size_t times) {
  std::string r;
  r.reserve(s.size() * times);
  for (size_t i = 0; i < times; i++) r += s;
  return r;
}

// The file is read in chunks of 4 MiB: put the token so that a chunk ends
// inside it, after `before` of its bytes.
std::string straddling(const std::string& header, const std::string& token,
                       size_t before) {
  const size_t chunk = size_t(1) << 22;
  std::string s = header + "1";
  s += std::string(chunk - before - s.size(), ' ');
  return s + token + " 0\n";
}

// The file is read in chunks of 4 MiB: put `before` at the end of the first
// chunk and `after` at the start of the next.
std::string across_reads(const std::string& head, const std::string& before,
                         const std::string& after) {
  const size_t chunk = size_t(1) << 22;
  return head + std::string(chunk - before.size() - head.size(), ' ') + before + after;
}

// ---------------------------------------------------------------------------
// The table of files.

enum Kind {
  ERROR,      // one line "c error: PATH:LINE: <first>...", status 255
  CAPACITY,   // one line that starts with <first>, status 255
  SOLVED,     // status 0, the only status line is "s SATISFIABLE"
  EMPTY,      // "<first>..." then "s UNSATISFIABLE", status 0
};

struct FileCase {
  const char* name;
  std::string (*make)();  // builds the file's content
  Kind kind;
  int line;           // for ERROR
  const char* first;  // expected start of the first line (after "PATH:LINE: ")
};

const char* const kCapacity =
    "the size of instance exceeds out limitation, please enlarge MAX_VARS and "
    "(or) MAX_CLAUSES.";

#define TEXT(s) [] { return std::string(s, sizeof(s) - 1); }

const FileCase kFiles[] = {
    // The header.
    {"Empty", TEXT(""), ERROR, 1, "no header line (a line that starts with 'p')"},
    {"NoHeader", TEXT("c only a comment\n1 2 0\n"), ERROR, 2,
     "no header line (a line that starts with 'p')"},
    {"NoHeaderNoFinalNewline", TEXT("c one\nc two"), ERROR, 2,
     "no header line"},
    {"HeaderAfterBlank", TEXT(" p cnf 2 1\n1 0\n"), ERROR, 2, "no header line"},
    {"CountsMissing", TEXT("p cnf\n1 0\n"), ERROR, 1,
     "header: the number of variables is missing"},
    {"OnlyP", TEXT("c x\np\n"), ERROR, 2,
     "header: the number of variables is missing"},
    {"ClauseCountMissing", TEXT("c x\np cnf 3\n1 0\n"), ERROR, 2,
     "header: the number of clauses is missing"},
    // Only CNF is read; a weighted formula would read as a different one.
    {"FormatWcnf", TEXT("c x\np wcnf 2 1\n1 1 0\n"), ERROR, 2,
     "header: the format is 'wcnf', not 'cnf'"},
    {"FormatSat", TEXT("p sat 2 1\n(1)\n"), ERROR, 1,
     "header: the format is 'sat', not 'cnf'"},
    {"FormatUpperCase", TEXT("p CNF 2 1\n1 0\n"), ERROR, 1,
     "header: the format is 'CNF', not 'cnf'"},
    {"FormatLonger", TEXT("p cnfx 2 1\n1 0\n"), ERROR, 1,
     "header: the format is 'cnfx', not 'cnf'"},
    {"FormatMissing", TEXT("p 2 1\n1 0\n"), ERROR, 1,
     "header: the format is '2', not 'cnf'"},
    {"FormatLong", [] { return "p " + std::string(1 << 20, 'w') + " 2 1\n1 0\n"; },
     ERROR, 1,
     "header: the format is 'wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww...', not 'cnf'"},
    {"VarsNotDecimal", TEXT("p cnf x 1\n1 0\n"), ERROR, 1,
     "header: the number of variables 'x' is not a decimal integer"},
    {"ClausesNotDecimal", TEXT("p cnf 3 1.5\n1 0\n"), ERROR, 1,
     "header: the number of clauses '1.5' is not a decimal integer"},
    {"VarsHex", TEXT("p cnf 0x10 1\n1 0\n"), ERROR, 1,
     "header: the number of variables '0x10' is not a decimal integer"},
    {"VarsNegative", TEXT("p cnf -3 1\n1 0\n"), ERROR, 1,
     "header: the number of variables '-3' is negative"},
    {"ClausesNegative", TEXT("p cnf 3 -1\n1 0\n"), ERROR, 1,
     "header: the number of clauses '-1' is negative"},
    {"ClausesNegativeBeyond32Bits", TEXT("p cnf 3 -99999999999\n"), ERROR, 1,
     "header: the number of clauses '-99999999999' is negative"},
    {"LongCountWithJunk",
     [] { return "p cnf " + std::string(60, '1') + "x 1\n1 0\n"; }, ERROR, 1,
     "header: the number of variables '1111111111111111111111111111111111111111"
     "...' is not a decimal integer"},
    {"VarsBeyond32Bits", TEXT("p cnf 99999999999 1\n1 0\n"), CAPACITY, 0,
     kCapacity},
    {"VarsAtCapacity", TEXT("p cnf 4000010 0\n"), CAPACITY, 0, kCapacity},
    {"ClausesAtCapacity", TEXT("p cnf 3 20000000\n1 0\n"), CAPACITY, 0,
     kCapacity},
    // Just below the capacities the clauses are read.
    {"ClausesBelowCapacity", TEXT("p cnf 3 19999999\n1 2 0\n"), ERROR, 2,
     "the file ends after 1 of the 19999999 clauses of the header"},

    // The clause section.
    {"LiteralAboveVars", TEXT("p cnf 5 2\n1 2 0\n3 9 0\n"), ERROR, 3,
     "literal 9 names a variable above the 5 of the header"},
    {"NegativeLiteralAboveVars", TEXT("p cnf 5 1\n1\n-6 0\n"), ERROR, 3,
     "literal -6 names a variable above the 5 of the header"},
    {"LiteralWithNoVars", TEXT("p cnf 0 1\n1 0\n"), ERROR, 2,
     "literal 1 names a variable above the 0 of the header"},
    {"MostNegativeInteger", TEXT("p cnf 3 1\n1 -2147483648 0\n"), ERROR, 2,
     "literal -2147483648 names a variable above the 3 of the header"},
    {"TokenX", TEXT("p cnf 3 1\n1 x 0\n"), ERROR, 2,
     "'x' is not a decimal integer"},
    {"TokenDecimalPoint", TEXT("p cnf 3 1\n1 1.5 0\n"), ERROR, 2,
     "'1.5' is not a decimal integer"},
    {"TokenDigitsThenLetters", TEXT("p cnf 3 1\n1 12abc 0\n"), ERROR, 2,
     "'12abc' is not a decimal integer"},
    {"TokenSignOnly", TEXT("p cnf 3 1\n1 - 2 0\n"), ERROR, 2,
     "'-' is not a decimal integer"},
    {"TokenTwoSigns", TEXT("p cnf 3 1\n--1 0\n"), ERROR, 2,
     "'--1' is not a decimal integer"},
    {"TokenAtEndOfFile", TEXT("p cnf 3 1\n1 2 0x"), ERROR, 2,
     "'0x' is not a decimal integer"},
    {"CommentNotAtLineStart", TEXT("p cnf 3 1\n1 2 c 0\n"), ERROR, 2,
     "'c' is not a decimal integer"},
    {"PercentBeforeLastClause", TEXT("p cnf 3 2\n1 2 0\n%\n0\n"), ERROR, 3,
     "'%' is not a decimal integer"},
    // After the header's clauses the file is read on to its end, or to a
    // line that starts with '%'.
    {"MoreClauses", TEXT("p cnf 3 1\n1 2 0\n-1 0\n"), ERROR, 3,
     "more clauses than the 1 of the header"},
    {"MoreClausesOnTheLastLine", TEXT("p cnf 3 2\n1 0 2 0 -1 0\n"), ERROR, 2,
     "more clauses than the 2 of the header"},
    {"MoreClausesAfterComments", TEXT("p cnf 3 1\n1 2 0\nc x\n\n  c y\r\n-3"),
     ERROR, 6, "more clauses than the 1 of the header"},
    {"EmptyClausePastTheCount", TEXT("p cnf 3 1\n1 2 0\n0\n"), ERROR, 3,
     "more clauses than the 1 of the header"},
    {"LiteralBeyond32BitsPastTheCount", TEXT("p cnf 3 1\n1 2 0\n99999999999\n"),
     ERROR, 3, "more clauses than the 1 of the header"},
    {"MoreClausesAfterAFullRead",
     [] { return across_reads("p cnf 3 1\n1 2 0\n", "c x", "\n3 0\n"); }, ERROR, 4,
     "more clauses than the 1 of the header"},
    {"TextAfterLastClause", TEXT("p cnf 3 1\n1 -2 0\nanything 99 x\n"), ERROR, 3,
     "'anything' is not a decimal integer"},
    // Two files put together: the second header is named, where it stands
    // among the clauses and after them.
    {"SecondHeaderAfterTheClauses", TEXT("p cnf 2 1\n1 2 0\np cnf 2 1\n1 2 0\n"), ERROR, 3,
     "a second header stands on this line: a file holds one formula"},
    {"SecondHeaderAmongTheClauses", TEXT("p cnf 2 2\n1 2 0\np cnf 2 1\n1 2 0\n"), ERROR, 3,
     "a second header stands on this line: a file holds one formula"},
    {"PNotAtLineStartIsAToken", TEXT("p cnf 2 2\n1 2 0 p\n"), ERROR, 2,
     "'p' is not a decimal integer"},
    {"PercentNotAtLineStart", TEXT("p cnf 3 1\n1 -2 0 %\n0\n"), ERROR, 2,
     "'%' is not a decimal integer"},
    {"Beyond32Bits", TEXT("p cnf 3 1\n1 99999999999 0\n"), ERROR, 2,
     "the integer '99999999999' is outside the 32-bit range"},
    {"JustAbove32Bits", TEXT("p cnf 3 1\n2147483648 0\n"), ERROR, 2,
     "the integer '2147483648' is outside the 32-bit range"},
    {"JustBelow32Bits", TEXT("p cnf 3 1\n1 -2147483649 0\n"), ERROR, 2,
     "the integer '-2147483649' is outside the 32-bit range"},
    {"ManyDigits", [] { return "p cnf 3 1\n1 " + std::string(5000, '7') + " 0\n"; },
     ERROR, 2, "the integer '7777777777"},
    {"EndInsideClause", TEXT("p cnf 3 2\n1 2 0\n3 -1\n"), ERROR, 3,
     "the file ends inside clause 2 (a clause ends with 0)"},
    {"EndInsideClauseNoNewline", TEXT("p cnf 3 2\n1 2 0\n3 -1"), ERROR, 3,
     "the file ends inside clause 2 (a clause ends with 0)"},
    {"EndBeforeAllClauses", TEXT("p cnf 3 5\n1 2 0\n-1 3 0\n"), ERROR, 3,
     "the file ends after 2 of the 5 clauses of the header"},
    {"HeaderOnly", TEXT("c x\np cnf 3 1"), ERROR, 2,
     "the file ends after 0 of the 1 clauses of the header"},
    {"EndInCommentAmongClauses", TEXT("p cnf 3 2\n1 0\nc the end"), ERROR, 3,
     "the file ends after 1 of the 2 clauses of the header"},
    {"LineNumbersWithCrLf", TEXT("p cnf 3 2\r\n1 2 0\r\n\r\nc x\r\n4 0\r\n"),
     ERROR, 5, "literal 4 names a variable above the 3 of the header"},
    {"EmptyClauseThenDamage", TEXT("p cnf 2 2\n0\n1 x 0\n"), ERROR, 3,
     "'x' is not a decimal integer"},
    // Text after the two counts of the header: no reader takes it for a
    // clause, and the header's clauses would be one short.
    {"LiteralsOnHeaderLine", TEXT("p cnf 3 1 5 x 0\n1 0\n"), ERROR, 1,
     "header: text after the number of clauses: '5'"},
    {"ClauseOnHeaderLine", TEXT("c x\np cnf 2 2 1 0\n-1 0\n2 0\n"), ERROR, 2,
     "header: text after the number of clauses: '1'"},
    {"CommentOnHeaderLine", TEXT("p cnf 3 1\tc three\r\n1 0\r\n"), ERROR, 1,
     "header: text after the number of clauses: 'c'"},
    {"ClauseOnCrOnlyHeaderLine", TEXT("c x\rp cnf 3 1 1 0\r"), ERROR, 2,
     "header: text after the number of clauses: '1'"},
    // A carriage return alone ends a line, as CRLF and LF do.
    {"LineNumbersWithCrOnly", TEXT("c x\r\rp cnf 3 2\r1 2 0\r\rc y\r4 0\r"),
     ERROR, 7, "literal 4 names a variable above the 3 of the header"},
    {"LineNumbersWithMixedEnds", TEXT("c x\r\np cnf 3 2\n1 2 0\r\r\n\n4 0\n"),
     ERROR, 6, "literal 4 names a variable above the 3 of the header"},
    {"EndInsideClauseCrOnly", TEXT("p cnf 3 2\r1 2 0\r3 -1\r"), ERROR, 3,
     "the file ends inside clause 2 (a clause ends with 0)"},
    {"NoHeaderCrOnly", TEXT("c one\rc two\r"), ERROR, 2, "no header line"},
    // Line ends that the 4 MiB reads cut in two count once.
    {"CrLfAcrossReads", [] { return across_reads("p cnf 3 2\n1 0\n", "\r", "\n4 0\n"); },
     ERROR, 4, "literal 4 names a variable above the 3 of the header"},
    {"CrAcrossReads", [] { return across_reads("p cnf 3 2\n1 0\n", "\r", "4 0\n"); },
     ERROR, 4, "literal 4 names a variable above the 3 of the header"},
    {"CrLfAfterNumberAcrossReads",
     [] { return across_reads("p cnf 3 3\n1 0\n", "2\r", "\n0\n4 0\n"); }, ERROR, 5,
     "literal 4 names a variable above the 3 of the header"},
    {"NumberThenCrLfAcrossReads",
     [] { return across_reads("p cnf 3 3\n1 0\n", "2", "\r\n0\n4 0\n"); }, ERROR, 5,
     "literal 4 names a variable above the 3 of the header"},
    {"CrLfAcrossReadsBeforeHeader",
     [] { return across_reads("c x", "\r", "\np cnf 3 1\n4 0\n"); }, ERROR, 3,
     "literal 4 names a variable above the 3 of the header"},
    // A token that the 4 MiB reads cut in two is shown whole.
    {"TokenAcrossReads",
     [] { return straddling("p cnf 3 1\n", "123456789012345x", 11); }, ERROR, 2,
     "'123456789012345x' is not a decimal integer"},
    {"SplitAfterFirstDigit",
     [] { return straddling("p cnf 3 1\n", "12abc", 1); }, ERROR, 2,
     "'12abc' is not a decimal integer"},
    {"RangeAcrossReads",
     [] { return straddling("p cnf 3 1\n", "-99999999999", 6); }, ERROR, 2,
     "the integer '-99999999999' is outside the 32-bit range"},
    {"LineAfterLongComment",
     [] {
       return "p cnf 3 2\n1 -2 0\nc " + std::string(5 << 20, 'x') + "\n4 0\n";
     },
     ERROR, 4, "literal 4 names a variable above the 3 of the header"},
    {"LineAfterLongClause",
     [] {
       return "p cnf 3 2\n" + repeat("1 -2 ", 2500000) + "0\nc ok\n3 4 0\n";
     },
     ERROR, 4, "literal 4 names a variable above the 3 of the header"},

    // Unusual but well-formed: solved.
    {"CommentsAmongClauses",
     TEXT("c head\np cnf 3 3\n1 -2 0\nc a comment\n  c indented\n2 3\nc "
          "inside a clause\n0\nc\n-1 0\n"),
     SOLVED, 0, nullptr},
    {"SatlibTrailer", TEXT("p cnf 3 2\n1 -2 0\n2 3 0\n%\n0\n\n"), SOLVED, 0,
     nullptr},
    {"SatlibTrailerThenAnything",
     TEXT("p cnf 3 1\n1 -2 0\nc x\n  %\n-1 0\nanything 99 x\n"), SOLVED, 0, nullptr},
    {"CommentsAfterLastClause", TEXT("p cnf 3 1\n1 -2 0 \n\nc -1 0\n\tc x\r\nc"),
     SOLVED, 0, nullptr},
    {"CrLf", TEXT("c x\r\np cnf 3 2\r\n1 -2 0\r\n2 3 0\r\n"), SOLVED, 0,
     nullptr},
    {"CrOnly", TEXT("c x\rp cnf 3 3\r1 -2 0\rc note\r2 3 0\r-1 0\r"), SOLVED, 0,
     nullptr},
    {"BlankRestOfHeader", TEXT("p cnf 3 2 \t \n1 -2 0\n2 3 0\n"), SOLVED, 0,
     nullptr},
    {"NoFinalNewline", TEXT("p cnf 3 1\n1 -2 0"), SOLVED, 0, nullptr},
    {"PaddedCounts",
     [] {
       return "p cnf " + std::string(60, '0') + "3 +" + std::string(50, '0') +
              "1\n1 -2 0\n";
     },
     SOLVED, 0, nullptr},
    {"LongCommentBeforeHeader",
     [] {
       return "c " + std::string(5 << 20, 'x') + "\np cnf 3 2\n1 -2 0\n2 3 0\n";
     },
     SOLVED, 0, nullptr},
    {"LongFirstHeaderWord",
     [] { return "p" + std::string(3 << 20, 'q') + " cnf 3 2\n1 -2 0\n2 3 0\n"; },
     SOLVED, 0, nullptr},
    // Five million literals in one clause; the unit clause satisfies it, so
    // the search has nothing left to do.
    {"LongClause",
     [] { return "p cnf 2 2\n1 0\n" + repeat("1 -2 ", 2500000) + "0\n"; },
     SOLVED, 0, nullptr},
    {"VarsBelowCapacity", TEXT("p cnf 4000009 0\n"), SOLVED, 0, nullptr},

    // An empty clause: no model, no search.
    {"EmptyClause", TEXT("p cnf 3 3\n1 2 0\n0\n-1 0\n"), EMPTY, 0,
     "c clause 1 is empty"},
    {"EmptyClauseFirst", TEXT("p cnf 2 2\n0 1 0\n"), EMPTY, 0,
     "c clause 0 is empty"},
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class DamagedFile : public testing::TestWithParam<FileCase> {};

TEST_P(DamagedFile, AnswersAsDecided) {
  const FileCase& c = GetParam();
  TempDir dir;
  std::string path = dir.write(std::string(c.name) + ".cnf", c.make());
  Result r = run({path, "1"});
  std::vector<std::string> lines = split_lines(r.out);
  ASSERT_FALSE(lines.empty()) << "status " << r.status;
  std::vector<std::string> status = status_lines(lines);
  switch (c.kind) {
    case ERROR:
    case CAPACITY: {
      std::string expected = c.first;
      if (c.kind == ERROR)
        expected = "c error: " + path + ":" + std::to_string(c.line) + ": " +
                   expected;
      EXPECT_TRUE(starts_with(lines[0], expected))
          << "expected: " << expected << "\ngot:      " << lines[0];
      EXPECT_EQ(r.status, 255);
      // One line, ended by a line feed, and nothing else.
      EXPECT_EQ(lines.size(), 1u) << head(r.out);
      EXPECT_EQ(r.out.back(), '\n');
      break;
    }
    case SOLVED:
      EXPECT_EQ(r.status, 0) << head(r.out);
      ASSERT_EQ(status.size(), 1u) << head(r.out);
      EXPECT_EQ(status[0], "s SATISFIABLE");
      EXPECT_FALSE(starts_with(lines[0], "c error")) << lines[0];
      break;
    case EMPTY:
      EXPECT_EQ(r.status, 0) << head(r.out);
      EXPECT_TRUE(starts_with(lines[0], c.first)) << lines[0];
      ASSERT_EQ(lines.size(), 2u) << head(r.out);
      EXPECT_EQ(lines[1], "s UNSATISFIABLE");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedFile, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<FileCase>& info) {
                           return std::string(info.param.name);
                         });

// The error line starts with "c " and fits, however long the path is: a
// long path is shortened at its front.
TEST(DamagedFileName, LongPathKeepsTheLineWhole) {
  TempDir dir;
  std::string sub = dir.path();
  for (int i = 0; i < 3; i++) {
    sub += "/" + std::string(200, 'd');
    fs::create_directory(sub);
  }
  std::string path = sub + "/damaged.cnf";
  std::ofstream(path) << "p cnf 3 1\nx 0\n";
  Result r = run({path, "1"});
  std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << head(r.out);
  EXPECT_TRUE(starts_with(lines[0], "c error: ")) << lines[0];
  const std::string tail = "/damaged.cnf:2: 'x' is not a decimal integer";
  EXPECT_NE(lines[0].find(tail), std::string::npos) << lines[0];
  EXPECT_EQ(r.status, 255);
}

// A line feed in the file name must not split the error line.
TEST(DamagedFileName, ControlBytesInTheNameStayOnOneLine) {
  TempDir dir;
  std::string path = dir.write("two\nlines.cnf", "p cnf 3 1\nx 0\n");
  Result r = run({path, "1"});
  std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << head(r.out);
  EXPECT_EQ(lines[0], "c error: " + dir.path() +
                          "/two?lines.cnf:2: 'x' is not a decimal integer");
  EXPECT_EQ(r.status, 255);
}

// A path that opens but cannot be read is an error, not an empty file.
TEST(DamagedFileName, DirectoryCannotBeRead) {
  TempDir dir;
  Result r = run({dir.path(), "1"});
  std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << head(r.out);
  EXPECT_TRUE(starts_with(lines[0], "c error: " + dir.path() +
                                        ":1: the file cannot be read"))
      << lines[0];
  EXPECT_EQ(r.status, 255);
}

// From a pipe the reader cannot know the size of the input beforehand, so
// its clause lists start small and grow; the answers must stay the same.
TEST(Pipe, ReadsAsFromAFile) {
  TempDir dir;
  struct {
    std::string content;
    const char* first;  // expected start of the first line
  } cases[] = {
      {"p cnf 2 2\n1 0\n" + repeat("1 -2 ", 2500000) + "0\n", "s SATISFIABLE"},
      {"p cnf 3 200000\n" + repeat("1 -2 0\n2 3 0\n", 100000),
       "s SATISFIABLE"},
      {"p cnf 3 200001\n" + repeat("1 -2 0\n2 3 0\n", 100000) + "0\n",
       "c clause 200000 is empty"},
      {"p cnf 3 2\n" + repeat("1 -2 ", 100000) + "0\n3 -1\n",
       "c error: /dev/stdin:3: the file ends inside clause 2"},
  };
  for (const auto& c : cases) {
    std::string path = dir.write("piped.cnf", c.content);
    Result r = run({"/dev/stdin", "1"}, 0, path);
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty()) << c.first;
    EXPECT_TRUE(starts_with(lines[0], c.first))
        << "expected: " << c.first << "\ngot:      " << lines[0];
    EXPECT_EQ(r.status, starts_with(c.first, "c error") ? 255 : 0) << c.first;
    // The same file read from its path gives the same output, with the path
    // in place of /dev/stdin.
    Result direct = run({path, "1"});
    std::string expected = r.out;
    if (starts_with(expected, "c error: /dev/stdin"))
      expected = "c error: " + path + expected.substr(19);
    EXPECT_EQ(direct.out, expected) << c.first;
  }
}

// Carriage returns alone, or mixed with the other line ends, read as the
// file with line feeds: the same output, and a model of the clauses as the
// independent reader takes them from the line-feed form.
TEST(LineEnds, CarriageReturnsReadAsLineFeeds) {
  TempDir dir;
  std::ifstream in(std::string(TEST_DATA_DIR) + "/real/uf250-01.cnf", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Cnf cnf;
  std::string error;
  ASSERT_TRUE(parse_cnf(text, cnf, error)) << error;
  std::string cr = text, mixed;
  for (char& c : cr)
    if (c == '\n') c = '\r';
  const char* const ends[] = {"\r", "\r\n", "\n"};
  int line = 0;
  for (char c : text) {
    if (c == '\n')
      mixed += ends[line++ % 3];
    else
      mixed += c;
  }
  for (const char* seed : {"1", "4"}) {
    Result expected = run({dir.write("lf.cnf", text), seed});
    ASSERT_EQ(expected.status, 0);
    for (const std::string& form : {cr, mixed}) {
      Result r = run({dir.write("form.cnf", form), seed});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(check_output(cnf, r.out), "");
      EXPECT_EQ(r.out, expected.out);
    }
  }
}

// A failed allocation ends the run with one line that says what was being
// allocated.  The program and its libraries take some address space before
// the first allocation, so the test first finds the smallest limit (in steps
// of 32 MiB) under which a trivial file runs, then gives a big header far
// less room than its arrays need, then room for the arrays (some 260 MB for
// 19999999 clauses) but not for the clauses (some 240 MB more: room for
// every clause at three literals of 4 bytes each).
const long long kLimitStep = 32ll << 20;

[[maybe_unused]] long long smallest_limit(const TempDir& dir) {
  std::string trivial = dir.write("trivial.cnf", "p cnf 1 0\n");
  for (long long limit = kLimitStep; limit <= (8ll << 30); limit += kLimitStep)
    if (run({trivial, "1"}, limit).status == 0) return limit;
  return 0;
}

TEST(OutOfMemory, ClauseListsBeyondTheAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
#else
  TempDir dir;
  std::string big = dir.write("big.cnf", "p cnf 3 19999999\n1 2 0\n");
  const long long step = kLimitStep;
  long long base = smallest_limit(dir);
  ASSERT_GT(base, 0) << "the trivial file did not run under 8 GiB";
  const struct {
    long long steps;
    const char* what;
  } short_of[] = {{2, "the arrays of the variables and clauses"},
                  {12, "for the clauses"}};
  for (const auto& c : short_of) {
    Result r = run({big, "1"}, base + c.steps * step);
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << head(r.out);
    EXPECT_TRUE(starts_with(lines[0], "c out of memory")) << lines[0];
    EXPECT_NE(lines[0].find(c.what), std::string::npos) << lines[0];
    EXPECT_EQ(r.status, 255);
  }
  // With room enough the same file reads up to its missing clauses.
  Result roomy = run({big, "1"}, base + 80 * step);
  EXPECT_TRUE(starts_with(split_lines(roomy.out).at(0), "c error: " + big + ":2: "))
      << head(roomy.out);
#endif
}

// The program holds no large buffer of its own: under a limit that lets a
// program of its shared libraries alone be loaded, and a megabyte more, it
// reaches main, and a file that it has no room to read gets the
// out-of-memory line, never a crash.  A static read buffer of 4 MiB made it
// die by SIGSEGV before main there.
TEST(OutOfMemory, ReachesMainUnderTheLeastLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
#else
  TempDir dir;
  std::string trivial = dir.write("trivial.cnf", "p cnf 1 0\n");
  auto loads = [](long long limit) {
    RunOptions options;
    options.address_space = limit;
    return run_program(LIBRARIES_ONLY_BINARY, {}, options).status == 0;
  };
  long long low = 0, high = 256ll << 20;  // loads at high, not at low
  ASSERT_TRUE(loads(high));
  while (high - low > (64 << 10)) {
    long long middle = (low + high) / 2;
    (loads(middle) ? high : low) = middle;
  }
  const long long least = high + (1 << 20);
  Result version = run({"--version"}, least);
  EXPECT_EQ(version.status, 0) << head(version.out);
  EXPECT_TRUE(starts_with(version.out, "solver ")) << head(version.out);
  // From there up, until the file is read and solved.
  bool solved = false;
  for (long long limit = least; !solved && limit < least + (64ll << 20);
       limit += 256 << 10) {
    Result r = run({trivial, "1"}, limit);
    solved = r.status == 0;
    if (solved) {
      EXPECT_TRUE(starts_with(r.out, "s SATISFIABLE\n")) << head(r.out);
    } else {
      std::vector<std::string> lines = split_lines(r.out);
      ASSERT_EQ(r.status, 255) << "limit " << limit << ": " << head(r.out);
      ASSERT_EQ(lines.size(), 1u) << head(r.out);
      EXPECT_TRUE(starts_with(lines[0], "c out of memory: ")) << lines[0];
    }
  }
  EXPECT_TRUE(solved);
#endif
}

// Room for the clauses comes from what the file holds, not from its size:
// 64 MiB of comments around a small formula fit where a trivial file does.
TEST(OutOfMemory, CommentsTakeNoRoom) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
#else
  TempDir dir;
  std::string comments = repeat("c " + std::string(62, 'x') + "\n", 1 << 19);
  std::string path = dir.write(
      "comments.cnf", comments + "p cnf 3 2\n1 -2 0\n" + comments + "2 3 0\n");
  long long base = smallest_limit(dir);
  ASSERT_GT(base, 0) << "the trivial file did not run under 8 GiB";
  Result r = run({path, "1"}, base + kLimitStep);
  EXPECT_EQ(r.status, 0) << head(r.out);
  EXPECT_TRUE(starts_with(r.out, "s SATISFIABLE\n")) << head(r.out);
#endif
}

// ---------------------------------------------------------------------------
// The command line.  "@" stands for a small instance with many models, so
// that different seeds give different models.

struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* first;    // expected start of the first line, or null
  bool one_line;        // the whole output is that one line
  const char* same_as;  // the output equals that of "@ <same_as>", or null
};

const char* const kManyModels =
    "p cnf 10 4\n1 2 3 0\n-4 5 0\n6 -7 8 0\n-9 -10 0\n";
const char* const kMissing = "/nonexistent-solver-dir/none.cnf";

const CommandCase kCommands[] = {
    {"NoArgument", {}, 255, "c usage: ", true, nullptr},
    {"UnopenablePath", {kMissing}, 255, "Invalid filename: ", true, nullptr},
    {"UnopenablePathWithSeed", {kMissing, "5"}, 255, "Invalid filename: ",
     true, nullptr},
    // The arguments are checked before the file is opened.
    {"UnopenablePathWithBadSeed", {kMissing, "abc"}, 255,
     "c error: the seed 'abc' is not a 32-bit decimal integer", true, nullptr},
    {"EmptyPath", {""}, 255, "Invalid filename: ", true, nullptr},
    {"MissingSeedIsOne", {"@"}, 0, "s SATISFIABLE", false, "1"},
    {"SeedNotANumber", {"@", "abc"}, 255,
     "c error: the seed 'abc' is not a 32-bit decimal integer", true, nullptr},
    {"SeedEmpty", {"@", ""}, 255, "c error: the seed '' is not", true,
     nullptr},
    {"SeedSignOnly", {"@", "-"}, 255, "c error: the seed '-' is not", true,
     nullptr},
    {"SeedWithLineFeedStaysOneLine", {"@", "x\ny"}, 255,
     "c error: the seed 'x?y' is not", true, nullptr},
    {"SeedBeyond32Bits", {"@", "99999999999"}, 255,
     "c error: the seed '99999999999' is not a 32-bit decimal integer", true,
     nullptr},
    {"SeedJustAbove32Bits", {"@", "2147483648"}, 255, "c error: the seed",
     true, nullptr},
    {"SeedUnsigned32Bits", {"@", "4294967295"}, 255, "c error: the seed",
     true, nullptr},
    {"SeedJustBelow32Bits", {"@", "-2147483649"}, 255, "c error: the seed",
     true, nullptr},
    {"SeedDigitsThenLetters", {"@", "12abc"}, 0, "s SATISFIABLE", false, "12"},
    {"SeedNegative", {"@", "-5"}, 0, "s SATISFIABLE", false, nullptr},
    {"SeedMostNegative", {"@", "-2147483648"}, 0, "s SATISFIABLE", false,
     nullptr},
    {"SeedLeadingBlank", {"@", " 7"}, 0, "s SATISFIABLE", false, "7"},
    {"SeedPlusSign", {"@", "+7"}, 0, "s SATISFIABLE", false, "7"},
    {"ExtraArgumentsIgnored", {"@", "3", "more", "args"}, 0, "s SATISFIABLE",
     false, "3"},
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, AnswersAsDecided) {
  const CommandCase& c = GetParam();
  TempDir dir;
  std::string instance = dir.write("many.cnf", kManyModels);
  std::vector<std::string> args = c.args;
  for (std::string& a : args)
    if (a == "@") a = instance;
  Result r = run(args);
  std::vector<std::string> lines = split_lines(r.out);
  EXPECT_EQ(r.status, c.status) << head(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(starts_with(lines[0], c.first))
      << "expected: " << c.first << "\ngot:      " << lines[0];
  if (c.one_line) {
    EXPECT_EQ(lines.size(), 1u) << head(r.out);
    EXPECT_TRUE(status_lines(lines).empty()) << head(r.out);
    EXPECT_EQ(r.out.back(), '\n');
  }
  if (starts_with(c.first, "Invalid filename: ")) {
    EXPECT_EQ(lines[0], "Invalid filename: " + args[0]);
  }
  if (c.same_as) {
    Result reference = run({instance, c.same_as});
    EXPECT_EQ(r.out, reference.out);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLine, testing::ValuesIn(kCommands),
                         [](const testing::TestParamInfo<CommandCase>& info) {
                           return std::string(info.param.name);
                         });

// The "same output" cases above mean something only when the seed changes
// the model on this instance.
TEST(CommandLineSeeds, SeedsGiveDifferentModels) {
  TempDir dir;
  std::string instance = dir.write("many.cnf", kManyModels);
  std::string one = run({instance, "1"}).out;
  EXPECT_NE(one, run({instance, "3"}).out);
  EXPECT_NE(one, run({instance, "7"}).out);
  EXPECT_NE(one, run({instance, "12"}).out);
  EXPECT_NE(run({instance, "7"}).out, run({instance, "12"}).out);
}

}  // namespace
