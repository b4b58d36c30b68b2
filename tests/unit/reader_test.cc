// The reader on well-formed files: header search, clause layout, unit
// clauses, the copies as read and the occurrence lists made from them.
#include <gtest/gtest.h>

#include <cmath>

#include "formula/store.h"
#include "harness.h"
#include "input/reader.h"

namespace {

// Turns the stored literal codes back into signed integers, so that a test can compare the whole
// formula with lists written as in the input. Deleted clauses are not skipped: a unit clause is
// marked deleted by the load but keeps its literal until propagation, so it still shows up here as
// {1} or {-2}. An empty clause gives an empty inner list.
std::vector<std::vector<int>> clauses() {
  std::vector<std::vector<int>> out;
  for (int c = 0; c < num_clauses; c++) {
    std::vector<int> lits;
    for (int j = 0; j < clause_length(c); j++) {
      const lit_code l = clause_lits(c)[j];
      lits.push_back(lit_sign(l) ? lit_var(l) : -lit_var(l));
    }
    out.push_back(lits);
  }
  return out;
}

using Clauses = std::vector<std::vector<int>>;

// The expected clauses stand in file order with their literals in written order, repeats included.
// Their number is also what num_clauses must be, while vars is the header's count, even when some
// variables occur in no clause.
struct ReadCase {
  const char* name;
  const char* text;
  int vars;
  Clauses expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReaderLayout : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReaderLayout, ReadsTheClausesAsWritten) {
  const ReadCase& t = GetParam();
  std::string error;
  // A failed load ends the test here, since the checks below read global state that only a
  // successful load makes meaningful.
  ASSERT_TRUE(load_cnf(t.text, &error)) << error;
  EXPECT_EQ(num_vars, t.vars);
  EXPECT_EQ(num_clauses, (int)t.expected.size());
  EXPECT_EQ(clauses(), t.expected);
  EXPECT_EQ(check_store(true), "");
}

// The header's clause count decides where reading ends: with one clause promised, the "-1 0" after
// the % line adds nothing. In cr_only a lone carriage return ends each line, so the comment "c y"
// stops before the 2, and that clause still closes with the 0 on the next line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderLayout,
    ::testing::Values(
        ReadCase{"plain", "p cnf 3 2\n1 -2 0\n2 3 -1 0\n", 3, {{1, -2}, {2, 3, -1}}},
        ReadCase{"lines_before_header",
                 "c comment\n\nanything at all\n cp not a header\np cnf 2 1\n1 2 0\n",
                 2, {{1, 2}}},
        ReadCase{"any_first_word", "pxyz cnf 2 1\n-1 -2 0\n", 2, {{-1, -2}}},
        ReadCase{"blank_rest_of_header", "p cnf 2 1 \t \n-2 0\n", 2, {{-2}}},
        ReadCase{"clause_spans_lines", "p cnf 3 1\n1\n-2\n\n3 0\n", 3, {{1, -2, 3}}},
        ReadCase{"clauses_share_a_line", "p cnf 3 3\n1 0 -2 0 3 -1 0\n", 3,
                 {{1}, {-2}, {3, -1}}},
        ReadCase{"crlf", "c x\r\np cnf 2 2\r\n1 -2 0\r\n2 0\r\n", 2, {{1, -2}, {2}}},
        ReadCase{"cr_only", "c x\rp cnf 2 3\r1 -2 0\rc y\r2\r0\r-1 0\r", 2,
                 {{1, -2}, {2}, {-1}}},
        ReadCase{"comments_after_the_clauses", "p cnf 2 1\n1 2 0\nc -1 -2 0\n\n", 2,
                 {{1, 2}}},
        ReadCase{"satlib_trailer", "p cnf  2  1 \n 1 -2 0\n%\n0\n\n", 2, {{1, -2}}},
        ReadCase{"nothing_after_the_trailer_is_read", "p cnf 2 1\n1 -2 0\n%\n-1 0\nx\n",
                 2, {{1, -2}}},
        ReadCase{"comment_among_clauses", "p cnf 2 2\n1 0\n  c note\nc\n2 0\n", 2,
                 {{1}, {2}}},
        ReadCase{"repeats_and_tautologies_kept", "p cnf 2 2\n1 1 2 0\n2 -2 0\n", 2,
                 {{1, 1, 2}, {2, -2}}},
        ReadCase{"signs_and_no_final_newline", "p cnf 3 1\n+1 -3 0", 3, {{1, -3}}},
        ReadCase{"no_clauses", "p cnf 4 0\n", 4, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, UnitClausesAreQueuedDeletedAndCopied) {
  ASSERT_TRUE(load_cnf("p cnf 8 5\n1 2 0\n3 4 0\n5 6 0\n-7 0\n7 8 7 0\n"));
  EXPECT_EQ(simplify, 1);
  ASSERT_EQ(unitclause_queue_end_pointer, 1);
  EXPECT_EQ(unitclause_queue[0], make_lit(7, 0));
  EXPECT_EQ(clause_delete[3], 1);
  EXPECT_EQ(clause_delete[4], 0);
  // The occurrence lists of the clauses as read name the unit clause; a
  // repeated variable has one entry per occurrence.
  build_occurrences();
  // Variable 7 occurs once in clause 3, as -7, and twice in clause 4, as 7 8 7, which makes three
  // entries in clause order. Both entries of clause 4 carry the extra argument 1.
  ASSERT_EQ(occurrence_count(7), 3);
  EXPECT_EQ(occurrences(7)[0], make_occ(3, 0));
  EXPECT_EQ(occurrences(7)[1], make_occ(4, 1, 1));
  EXPECT_EQ(occurrences(7)[2], make_occ(4, 1, 1));
  EXPECT_EQ(check_store(true), "");
  for (int c = 0; c < num_clauses; c++) {
    ASSERT_EQ(org_clause_length(c), clause_length(c));
    for (int j = 0; j < clause_length(c); j++) EXPECT_EQ(org_clause_lits(c)[j], clause_lits(c)[j]);
    // Equal content is not enough: the copy needs its own storage, because propagation shortens
    // clauses in place and the clauses as read must survive that.
    EXPECT_NE(org_clause_lits(c), clause_lits(c));
  }
}

// The clause 1 1 has length two, so it does not count as a unit although it names one variable;
// nothing is queued. Its variable still has two occurrences.
TEST(Reader, WithoutUnitsNoCopyIsMade) {
  ASSERT_TRUE(load_cnf("p cnf 3 2\n1 1 0\n2 -3 0\n"));
  EXPECT_EQ(simplify, 0);
  EXPECT_EQ(unitclause_queue_end_pointer, 0);
  EXPECT_EQ(org_codes, nullptr);
  build_occurrences();
  EXPECT_EQ(occurrence_count(1), 2);
  EXPECT_EQ(occurrence_count(2), 1);
  EXPECT_EQ(occurrence_count(3), 1);
}

TEST(Reader, UnusedVariableHasNoOccurrence) {
  ASSERT_TRUE(load_cnf("p cnf 5 1\n1 2 0\n"));
  build_occurrences();
  EXPECT_EQ(occurrence_count(4), 0);
  EXPECT_EQ(occurrence_count(5), 0);
  // With five variables, entry 6 lies one past the last variable and equals the total number of
  // occurrences, here the two literals of the only clause.
  EXPECT_EQ(occ_offset[6], 2u);
}

// Clause numbers start at 0, so the first of the two empty clauses is number 1. Unlike a unit
// clause, an empty one is not marked deleted.
TEST(Reader, EmptyClauseIsStoredWithoutLiterals) {
  ASSERT_TRUE(load_cnf("p cnf 2 3\n1 2 0\n0\n0\n"));
  EXPECT_EQ(first_empty_clause, 1);
  EXPECT_EQ(clause_length(1), 0);
  EXPECT_EQ(clause_length(2), 0);
  EXPECT_EQ(clause_delete[1], 0);
}

// Clauses of one length are found by their number, without offsets; the
// first clause of another length brings the offsets of all.
TEST(Reader, OneLengthNeedsNoOffsets) {
  struct Case {
    const char* text;
    // The common clause length, or 0 when lengths differ or when every clause is empty.
    int stride;
  } cases[] = {
      {"p cnf 4 3\n1 2 3 0\n-1 -2 4 0\n2 3 4 0\n", 3},
      {"p cnf 4 3\n1 2 3 0\n-1 -2 4 0\n2 3 0\n", 0},
      {"p cnf 4 3\n1 2 0\n-1 -2 4 0\n2 3 4 0\n", 0},
      {"p cnf 4 2\n0\n0\n", 0},
      {"p cnf 4 1\n1 -4 0\n", 2},
  };
  for (const Case& t : cases) {
    ASSERT_TRUE(load_cnf(t.text)) << t.text;
    EXPECT_EQ(clause_stride, t.stride) << t.text;
    // Running sum of the lengths, which each clause's start must match with or without a stride.
    // For lengths 3, 3 and 2 the starts are 0, 3 and 6, and the sum ends at 8, the number of codes
    // used.
    size_t at = 0;
    for (int c = 0; c < num_clauses; c++) {
      EXPECT_EQ(clause_begin(c), at) << t.text << " clause " << c;
      at += (size_t)clause_length(c);
    }
    EXPECT_EQ(at, clause_codes_used) << t.text;
  }
}

// Six clauses over four variables give 1.5, repeated units included. An empty header divides zero
// by zero, and since NaN equals nothing, that result needs isnan.
TEST(Reader, RatioIsTakenFromTheHeader) {
  ASSERT_TRUE(load_cnf("p cnf 4 6\n1 0\n2 0\n3 0\n4 0\n1 0\n2 0\n"));
  EXPECT_DOUBLE_EQ(ratio, 1.5);
  ASSERT_TRUE(load_cnf("p cnf 0 0\n"));
  EXPECT_TRUE(std::isnan(ratio));
}

TEST(Reader, CapacityIsTestedBeforeAnyClauseIsRead) {
  const std::string capacity =
      "the size of instance exceeds out limitation, please enlarge MAX_VARS "
      "and (or) MAX_CLAUSES.";
  std::string error;
  // The last count does not fit a 32-bit int and must still give the capacity message.
  for (const char* header : {"p cnf 4000010 1\n", "p cnf 10 20000000\n",
                             "p cnf 99999999999 1\n"}) {
    // The clause after the header is damaged: only the capacity is reported.
    EXPECT_FALSE(load_cnf(std::string(header) + "x y z\n", &error)) << header;
    EXPECT_EQ(error, capacity) << header;
  }
  // One variable fewer than the first rejected header is accepted, which pins the limit from both
  // sides.
  EXPECT_TRUE(load_cnf("p cnf 4000009 0\n", &error)) << error;
}

// The call runs inside the capture, so anything it printed to standard output would land in out
// and fail the last check.
TEST(Reader, UnopenableFileGivesZeroAndNoOutput) {
  std::string out = capture_stdout([] {
    EXPECT_EQ(build_instance("/nonexistent/dir/file.cnf"), 0);
  });
  EXPECT_EQ(out, "");
}

}  // namespace
