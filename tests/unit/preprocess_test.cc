// Unit propagation: fixed values, deleted and shortened clauses, the queue,
// the warning for a conflict and the live clauses moved together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "formula/preprocess.h"
#include "formula/store.h"
#include "harness.h"
#include "walks/cc/state.h"

namespace {

using Lits = std::vector<int>;

Lits clause(int c) {
  Lits out;
  for (int j = 0; j < clause_length(c); j++) {
    const lit_code l = clause_lits(c)[j];
    out.push_back(lit_sign(l) ? lit_var(l) : -lit_var(l));
  }
  return out;
}

Lits queue() {
  Lits out;
  for (int i = 0; i < unitclause_queue_end_pointer; i++) {
    const lit_code l = unitclause_queue[i];
    out.push_back(lit_sign(l) ? lit_var(l) : -lit_var(l));
  }
  return out;
}

// Signed values of the fixed variables: v for true, -v for false.
Lits fixed() {
  Lits out;
  for (int v = 1; v <= num_vars; v++)
    if (fix[v] == 1) out.push_back(fixed_value[v] ? v : -v);
  return out;
}

std::string run_preprocess(const std::string& text) {
  EXPECT_TRUE(load_cnf(text));
  return capture_stdout([] { preprocess(); });
}

const char* const kWarning = "c wants to fix a variable twice, forbid.\n";

struct Case {
  const char* name;
  const char* text;
  Lits fixed;               // signed values of the fixed variables
  Lits queue;               // every entry ever queued, in order
  std::vector<int> live;    // the live clauses
  std::vector<Lits> lists;  // their literals, in order
  int warnings;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class UnitPropagation : public ::testing::TestWithParam<Case> {};

TEST_P(UnitPropagation, SimplifiesAsExpected) {
  const Case& t = GetParam();
  std::string out = run_preprocess(t.text);
  EXPECT_EQ(fixed(), t.fixed);
  EXPECT_EQ(queue(), t.queue);
  EXPECT_EQ(unitclause_queue_beg_pointer, unitclause_queue_end_pointer);
  std::vector<int> live;
  std::vector<Lits> lists;
  for (int c = 0; c < num_clauses; c++)
    if (clause_delete[c] != 1) live.push_back(c), lists.push_back(clause(c));
  EXPECT_EQ(live, t.live);
  EXPECT_EQ(lists, t.lists);
  std::string warnings;
  for (int i = 0; i < t.warnings; i++) warnings += kWarning;
  EXPECT_EQ(out, warnings);
  // The live formula in its block, and its occurrence lists once made.
  EXPECT_EQ(check_store(), "");
  build_occurrences();
  EXPECT_EQ(check_store(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnitPropagation,
    ::testing::Values(
        // The last literal moves into the freed first position.
        Case{"shortened_clause_order", "p cnf 3 2\n1 0\n-1 2 3 0\n", {1}, {1}, {1},
             {{3, 2}}, 0},
        Case{"binary_queues_other_literal", "p cnf 2 2\n1 0\n-1 -2 0\n", {1, -2},
             {1, -2}, {}, {}, 0},
        Case{"chain", "p cnf 3 3\n1 0\n-1 2 0\n-2 3 0\n", {1, 2, 3}, {1, 2, 3}, {},
             {}, 0},
        Case{"repeated_unit", "p cnf 4 3\n4 0\n4 0\n1 2 0\n", {4}, {4, 4}, {2},
             {{1, 2}}, 0},
        Case{"conflicting_units", "p cnf 2 3\n1 0\n-1 0\n1 2 -2 0\n", {1}, {1, -1},
             {}, {}, 1},
        Case{"conflict_through_binary", "p cnf 2 3\n1 0\n2 0\n-1 -2 0\n", {1, 2},
             {1, 2, -2}, {}, {}, 1},
        // Variable 2 twice: shortened first, then deleted with x3 queued.
        Case{"fixed_variable_twice", "p cnf 3 2\n2 0\n-2 -2 3 0\n", {2, 3}, {2, 3},
             {}, {}, 0},
        Case{"tautology_with_false_value", "p cnf 3 3\n-2 0\n2 -2 0\n1 3 0\n", {-2},
             {-2, -2}, {2}, {{1, 3}}, 0},
        // Each removal of a repeated variable searches on from the last
        // one; the next variable searches from the start again.
        Case{"repeats_among_other_literals",
             "p cnf 9 4\n1 0\n-7 0\n-1 2 -1 3 -1 -1 4 5 -1 6 0\n7 -1 7 8 -1 9 0\n",
             {1, -7}, {1, -7}, {2, 3}, {{6, 2, 5, 3, 4}, {8, 9}}, 0},
        Case{"empty_clause_stays_live", "p cnf 2 3\n1 0\n0\n-1 2 2 0\n", {1}, {1},
             {1, 2}, {{}, {2, 2}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The propagation as specified, written plainly over the clauses as read:
// every removal scans its clause from the front.  The solver's index must
// leave every live clause literal for literal as this does.
struct Plain {
  std::vector<Lits> clauses;
  std::vector<char> deleted;
  Lits queue;
  std::vector<int> value;  // per variable: -1 free, else 0 or 1
  int warnings = 0;
};

Plain plain_propagation(int vars, const std::vector<Lits>& read) {
  Plain p;
  p.clauses = read;
  p.deleted.assign(read.size(), 0);
  p.value.assign(vars + 1, -1);
  std::vector<std::vector<std::pair<int, int>>> occurrences(vars + 1);
  for (size_t c = 0; c < read.size(); c++) {
    for (int lit : read[c]) occurrences[std::abs(lit)].push_back({(int)c, lit > 0});
    if (read[c].size() == 1) p.queue.push_back(read[c][0]), p.deleted[c] = 1;
  }
  for (size_t next = 0; next < p.queue.size(); next++) {
    int v = std::abs(p.queue[next]), value = p.queue[next] > 0;
    if (p.value[v] >= 0) {
      p.warnings += p.value[v] != value;
      continue;
    }
    p.value[v] = value;
    for (auto [c, polarity] : occurrences[v]) {
      Lits& lits = p.clauses[c];
      if (p.deleted[c]) continue;
      if (polarity == value) {
        p.deleted[c] = 1;
      } else if (lits.size() == 2) {
        p.queue.push_back(std::abs(lits[0]) == v ? lits[1] : lits[0]);
        p.deleted[c] = 1;
      } else {
        size_t j = 0;
        while (std::abs(lits[j]) != v) j++;
        lits[j] = lits.back();
        lits.pop_back();
      }
    }
  }
  return p;
}

// Random formulas whose long clauses hold few variables many times, in both
// polarities, and mostly false under the units, so that the units take
// copies out of them that moved before; short clauses and units (some of
// them conflicting) around them.
std::vector<Lits> random_formula(std::mt19937& gen, int vars) {
  auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(gen);
  };
  std::vector<int> unit(vars + 1);  // 1 or -1 for a variable with a unit, else 0
  std::vector<Lits> clauses;
  for (int v = 1; v <= vars; v++)
    if (pick(0, 3)) {
      unit[v] = pick(0, 1) ? 1 : -1;
      clauses.push_back({v * unit[v]});
      if (!pick(0, 30)) clauses.push_back({-v * unit[v]});
    }
  auto literal = [&](int v) {
    int sign = pick(0, 1) ? 1 : -1;
    if (unit[v] && pick(0, 19)) sign = -unit[v];
    return v * sign;
  };
  for (int i = pick(1, 6); i > 0; i--) {
    Lits c;
    int pool = pick(2, vars);
    for (int k = pick(40, 200); k > 0; k--) c.push_back(literal(pick(1, pool)));
    clauses.push_back(c);
  }
  for (int i = pick(0, 10); i > 0; i--)
    clauses.push_back({literal(pick(1, vars)), literal(pick(1, vars))});
  std::shuffle(clauses.begin(), clauses.end(), gen);
  return clauses;
}

TEST(UnitPropagation, LongClausesWithRepeatsAsThePlainScan) {
  std::mt19937 gen(20261224);
  for (int round = 0; round < 300; round++) {
    const int vars = 4 + round % 40;
    std::vector<Lits> read = random_formula(gen, vars);
    std::string text = "p cnf " + std::to_string(vars) + " " +
                       std::to_string(read.size()) + "\n";
    for (const Lits& c : read) {
      for (int lit : c) text += std::to_string(lit) + " ";
      text += "0\n";
    }
    Plain want = plain_propagation(vars, read);
    std::string out = run_preprocess(text);
    ASSERT_EQ(queue(), want.queue) << "round " << round;
    for (int c = 0; c < num_clauses; c++) {
      ASSERT_EQ(clause_delete[c] == 1, want.deleted[c] == 1) << "round " << round;
      ASSERT_EQ(clause(c), want.deleted[c] ? Lits{} : want.clauses[c])
          << "round " << round << ", clause " << c;
    }
    for (int v = 1; v <= vars; v++)
      ASSERT_EQ(fix[v] == 1 ? fixed_value[v] : -1, want.value[v]) << "round " << round;
    std::string warnings;
    for (int i = 0; i < want.warnings; i++) warnings += kWarning;
    ASSERT_EQ(out, warnings) << "round " << round;
    ASSERT_EQ(check_store(), "") << "round " << round;
  }
}

TEST(UnitPropagation, QueueEntriesAreTheirLiterals) {
  run_preprocess("p cnf 2 2\n1 0\n-1 -2 0\n");
  EXPECT_EQ(unitclause_queue[1], make_lit(2, 0));
  EXPECT_EQ(unitclause_queue_beg_pointer, 2);
}

// After propagation the live clauses stand together in their block, a
// deleted one without literals; the occurrence lists, made again, hold the
// live clauses only, while the copies as read keep every clause.
TEST(UnitPropagation, LiveClausesMoveTogether) {
  run_preprocess("p cnf 3 4\n1 0\n-1 2 3 0\n1 2 0\n-2 -3 -1 0\n");
  EXPECT_EQ(occurrences_built, false);
  EXPECT_EQ(clause_length(0), 0);
  EXPECT_EQ(clause_length(2), 0);
  EXPECT_EQ(clause(1), (Lits{3, 2}));
  EXPECT_EQ(clause(3), (Lits{-2, -3}));
  EXPECT_EQ(clause_codes_used, 4u);
  EXPECT_EQ(org_clause_length(3), 3);
  build_occurrences();
  EXPECT_EQ(occurrence_count(1), 0);
  ASSERT_EQ(occurrence_count(2), 2);
  EXPECT_EQ(occurrences(2)[0], make_occ(1, 1));
  EXPECT_EQ(occurrences(2)[1], make_occ(3, 0));
  ASSERT_EQ(occurrence_count(3), 2);
  EXPECT_EQ(occurrences(3)[0], make_occ(1, 1));
  EXPECT_EQ(check_store(), "");
}

}  // namespace
