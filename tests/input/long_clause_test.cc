// Long clauses against the solver binary: a clause that repeats one literal
// a million times, or holds a million distinct variables, is read, simplified
// and given its neighbours in about linear time, and its model is checked by
// the independent checker.  Files whose clauses repeat a literal now and then
// must keep the output they had before the neighbour build learnt to walk
// each clause once per variable.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dimacs_check.h"
#include "no_leak_check.h"
#include "temp_dir.h"

namespace {

// The files of this test program, removed at its end.
std::string temp_dir() {
  static TempDir dir("solver-long");
  return dir.path();
}

std::string write_file(const std::string& name, const std::string& content) {
  std::string path = temp_dir() + "/" + name;
  std::ofstream f(path, std::ios::binary);
  f << content;
  f.close();
  if (!f) abort();
  return path;
}

std::string dimacs(const Cnf& cnf) {
  std::string text = "p cnf " + std::to_string(cnf.vars) + " " +
                     std::to_string(cnf.clauses.size()) + "\n";
  for (const std::vector<int>& clause : cnf.clauses) {
    for (int lit : clause) text += std::to_string(lit) + " ";
    text += "0\n";
  }
  return text;
}

Cnf bundled(const std::string& path) {
  Cnf cnf;
  std::string error;
  if (!read_cnf(path, cnf, error)) ADD_FAILURE() << path << ": " << error;
  return cnf;
}

// ---------------------------------------------------------------------------
// The same output as before.

// Every fifth clause of two or more literals repeats one of its literals.
Cnf with_repeats(Cnf cnf) {
  for (size_t i = 0; i < cnf.clauses.size(); i += 5) {
    std::vector<int>& c = cnf.clauses[i];
    if (c.size() >= 2) c.push_back(c[i % c.size()]);
  }
  return cnf;
}

// uf250-01 and one more clause: 3000 new variables with alternating signs
// (lists of 9 million entries, which the flip walks instead), or the
// literal -7 three thousand times and then 1 2 3.
Cnf with_distinct_clause(Cnf cnf) {
  std::vector<int> c;
  for (int v = 251; v <= 3250; v++) c.push_back(v % 2 ? v : -v);
  cnf.clauses.push_back(c);
  cnf.vars = 3250;
  return cnf;
}

Cnf with_repeated_clause(Cnf cnf) {
  std::vector<int> c(3000, -7);
  c.insert(c.end(), {1, 2, 3});
  cnf.clauses.push_back(c);
  return cnf;
}

// uf250-01, a clause of 400 new variables with a run of 60 repeats inside
// and 1 -2 3 at its end, and units that take the new literals out of it one
// by one in a scrambled order, down to the three old ones.
Cnf with_units_on_long_clause(Cnf cnf) {
  std::vector<int> c;
  for (int v = 251; v <= 650; v++) {
    c.push_back(v % 2 ? v : -v);
    if (v >= 300 && v < 320) c.insert(c.end(), 3, v % 2 ? v : -v);
  }
  c.insert(c.end(), {1, -2, 3});
  cnf.clauses.push_back(c);
  for (int k = 0; k < 400; k++) {
    int v = 251 + (k * 7919) % 400;
    cnf.clauses.push_back({v % 2 ? -v : v});
  }
  cnf.vars = 650;
  return cnf;
}

// uf250-01 and two long clauses over 200 new variables, units on 150 of
// them in a scrambled order that make their first copies false, then 1 -2 3.
// The first holds each new variable twice: the variables with units twice
// alike, the free ones once in each polarity.  The second holds each once,
// then again in the other polarity every seventh, so that a unit deletes it
// in the middle of a run of removals.
Cnf with_repeats_both_polarities(Cnf cnf) {
  auto lit = [](int v) { return v % 2 ? v : -v; };
  std::vector<int> a, b;
  for (int v = 251; v <= 450; v++) a.push_back(lit(v)), b.push_back(lit(v));
  for (int v = 450; v >= 251; v--) {
    a.push_back(v <= 400 ? lit(v) : -lit(v));
    if (v % 7 == 0) b.push_back(-lit(v));
  }
  a.insert(a.end(), {1, -2, 3});
  b.insert(b.end(), {1, -2, 3});
  cnf.clauses.push_back(a);
  cnf.clauses.push_back(b);
  for (int k = 0; k < 150; k++) cnf.clauses.push_back({-lit(251 + (k * 7919) % 150)});
  cnf.vars = 450;
  return cnf;
}

// uf250-01 and the clause 251 ... 2250 251 ... 2250 1 -2 with the units
// -251 ... -2250: each unit's second copy stands far behind its first.
Cnf with_every_variable_twice(Cnf cnf) {
  std::vector<int> c;
  for (int round = 0; round < 2; round++)
    for (int v = 251; v <= 2250; v++) c.push_back(v);
  c.insert(c.end(), {1, -2});
  cnf.clauses.push_back(c);
  for (int v = 251; v <= 2250; v++) cnf.clauses.push_back({-v});
  cnf.vars = 2250;
  return cnf;
}

struct SameCase {
  const char* name;
  const char* file;            // under tests/data/real, or examples/
  Cnf (*change)(Cnf);          // null: the file as it stands
  uint64_t hashes[5];          // FNV-1a of the whole output for seeds 1..5
};

// The outputs as recorded: a change of the reader or the store must keep them.
const SameCase kSame[] = {
    {"aim", "real/aim-50-2_0-yes1-1.cnf", nullptr,
     {0x3f9bff826a1b9a2full, 0x3f9bff826a1b9a2full, 0x3f9bff826a1b9a2full,
      0x3f9bff826a1b9a2full, 0x3f9bff826a1b9a2full}},
    {"aim_repeats", "real/aim-50-2_0-yes1-1.cnf", with_repeats,
     {0x3f9bff826a1b9a2full, 0x3f9bff826a1b9a2full, 0x3f9bff826a1b9a2full,
      0x3f9bff826a1b9a2full, 0x3f9bff826a1b9a2full}},
    {"ais8", "real/ais8.cnf", nullptr,
     {0xcce2b2b2bf7c8d96ull, 0x923cc6fa67c880c2ull, 0xf5501163f8417cf0ull,
      0xbb1502b8512a80ccull, 0x327117c76003e834ull}},
    {"bw_large_a", "real/bw_large.a.cnf", nullptr,
     {0x3a79049c1fffd98dull, 0x3a79049c1fffd98dull, 0x3a79049c1fffd98dull,
      0x3a79049c1fffd98dull, 0x3a79049c1fffd98dull}},
    {"jnh1", "real/jnh1.cnf", nullptr,
     {0x895e000e272ceef7ull, 0x0edfc85d085fb565ull, 0xd5cddc7b631f23abull,
      0xb266e7f0e6d87380ull, 0x0b000fc4ee92088eull}},
    {"jnh1_repeats", "real/jnh1.cnf", with_repeats,
     {0x1a5b3ff9f7df0195ull, 0xec7ef905e2c04338ull, 0xd6dd4229291c0441ull,
      0x1b8dbee7b72de79aull, 0xfbf9336be8ca3e33ull}},
    {"par8_2", "real/par8-2.cnf", nullptr,
     {0xdd1d5ff391dea344ull, 0xdd1d5ff391dea344ull, 0xdd1d5ff391dea344ull,
      0xdd1d5ff391dea344ull, 0xdd1d5ff391dea344ull}},
    {"qg3_08", "real/qg3-08.cnf", nullptr,
     {0x56fd6a8969842121ull, 0x70c622a905a01987ull, 0x2645a6e816221adbull,
      0x5103f4ca18509429ull, 0x70c622a905a01987ull}},
    {"qg3_08_repeats", "real/qg3-08.cnf", with_repeats,
     {0x3c658476cc753aa7ull, 0x70c622a905a01987ull, 0xde325e401578fd27ull,
      0x8d6eb2f0222c028bull, 0x96d742baad6bbfb3ull}},
    {"uf20", "real/uf20-01.cnf", nullptr,
     {0x4f0102eec41ba1dcull, 0xa6a663f05384dd84ull, 0xa6a663f05384dd84ull,
      0xa6a663f05384dd84ull, 0xdb09351d0b7cc722ull}},
    {"uf20_repeats", "real/uf20-01.cnf", with_repeats,
     {0x4f0102eec41ba1dcull, 0xdb09351d0b7cc722ull, 0x4f0102eec41ba1dcull,
      0x4f0102eec41ba1dcull, 0xdb09351d0b7cc722ull}},
    {"uf250", "real/uf250-01.cnf", nullptr,
     {0x5c4d27e34b1f9540ull, 0x945ae28b742f003cull, 0x6d365d1007eed310ull,
      0xb8c9f31ae569c75aull, 0x861a354d69117b50ull}},
    {"uf250_repeats", "real/uf250-01.cnf", with_repeats,
     {0x61d84d312cc82a55ull, 0xab62ad69eeab684cull, 0x793e327a102ea2d9ull,
      0x65e5b57145ab6d1eull, 0x7c0bac9ef2391031ull}},
    {"uf250_distinct_clause", "real/uf250-01.cnf", with_distinct_clause,
     {0xfc9a0224d8b8f145ull, 0xf648abc842ff18dbull, 0xd5bae43a5500f236ull,
      0xc6193d755904e35full, 0x3ede06489e53aa08ull}},
    {"uf250_repeated_clause", "real/uf250-01.cnf", with_repeated_clause,
     {0x89b8002e3ff15398ull, 0xc29e7fa7d7467f84ull, 0x0b03e7ac0e4834d4ull,
      0xd991fa6a9a3f78d6ull, 0x94079ce99f3f0c65ull}},
    {"uf250_units_on_long_clause", "real/uf250-01.cnf", with_units_on_long_clause,
     {0xe495231b01772f50ull, 0x7b542c41c87c2bf9ull, 0xf94f9bcfe4a2cefcull,
      0xbc6d91284adae394ull, 0xf1db667b01b8ea2cull}},
    {"uf250_repeats_both_polarities", "real/uf250-01.cnf", with_repeats_both_polarities,
     {0x73aab5d0e96136b7ull, 0x22f80a1aa08333dfull, 0xc9ff0a7eea6094c9ull,
      0x52c8972fd9c454ceull, 0xf10df7bf3f0daf31ull}},
    {"uf250_every_variable_twice", "real/uf250-01.cnf", with_every_variable_twice,
     {0x8151372e9223393eull, 0x4bc4fdfcf39bc759ull, 0xfccec171973b2d54ull,
      0xe0c593ba8e9183baull, 0xc118366fdd22d082ull}},
    {"uf50_example", "../../examples/uf50-01.cnf", nullptr,
     {0x857cead09b308ea3ull, 0xc9bf40f8fd048510ull, 0xa4d9bbb54a546b3eull,
      0xdd5ddbb64cd65e63ull, 0x8f6d2e0a01907a6eull}},
    {"uf50_example_repeats", "../../examples/uf50-01.cnf", with_repeats,
     {0x857c7895a35fecf4ull, 0x1706d3882eef85e7ull, 0x8f6d2e0a01907a6eull,
      0xff0349c795133985ull, 0x8f6d2e0a01907a6eull}},
};

void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

class SameOutput : public testing::TestWithParam<SameCase> {};

TEST_P(SameOutput, AsBefore) {
  const SameCase& c = GetParam();
  std::string path = std::string(TEST_DATA_DIR) + "/" + c.file;
  if (c.change) {
    Cnf cnf = c.change(bundled(path));
    path = write_file(std::string(c.name) + ".cnf", dimacs(cnf));
  }
  for (int seed = 1; seed <= 5; seed++) {
    SolverRun r = run_args({path, std::to_string(seed)});
    EXPECT_EQ(r.status, 0) << "seed " << seed;
    EXPECT_EQ(fnv1a(r.out), c.hashes[seed - 1])
        << "seed " << seed << "\n" << r.out.substr(0, 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Bundled, SameOutput, testing::ValuesIn(kSame),
                         [](const testing::TestParamInfo<SameCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Long clauses.

// uf20-01 and one long clause over variables 1..vars.
struct LongCase {
  const char* name;
  int vars;
  std::function<std::vector<std::vector<int>>()> extra;
};

std::vector<int> repeated(int lit, int times) { return std::vector<int>(times, lit); }

std::vector<int> distinct(int from, int to) {
  std::vector<int> c;
  for (int v = from; v <= to; v++) c.push_back(v % 3 ? v : -v);
  return c;
}

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const LongCase kLong[] = {
    {"Repeats100k", 20, [] { return std::vector<std::vector<int>>{repeated(3, 100000)}; }},
    {"Repeats1M", 20, [] { return std::vector<std::vector<int>>{repeated(-3, 1000000)}; }},
    {"Distinct100k", 100000, [] { return std::vector<std::vector<int>>{distinct(1, 100000)}; }},
    {"Distinct1M", 1000000, [] { return std::vector<std::vector<int>>{distinct(1, 1000000)}; }},
    // Repeats of one variable, then distinct ones: each removal by unit
    // propagation moves one of the distinct literals to the front.
    {"RepeatsThenDistinctWithUnit", 500000,
     [] {
       return std::vector<std::vector<int>>{
           {21}, joined(repeated(-21, 500000), distinct(22, 500000))};
     }},
    // Units that take a long clause's literals out one by one, the last
    // one first: a removal that searched the clause from its start would
    // be quadratic here.
    {"UnitsEmptyDistinctFromTheEnd", 300000,
     [] {
       std::vector<std::vector<int>> clauses{distinct(21, 300000)};
       for (int v = 299999; v >= 21; v--) clauses.push_back({v % 3 ? -v : v});
       return clauses;
     }},
    // Every variable twice, far apart, and a unit against each: the second
    // copy of a variable stands some 300,000 places behind the first.
    {"EveryVariableTwiceWithUnits", 300021,
     [] {
       std::vector<int> twice = joined(distinct(21, 300020), distinct(21, 300020));
       twice.push_back(300021);
       std::vector<std::vector<int>> clauses{twice};
       for (int v = 21; v <= 300020; v++) clauses.push_back({v % 3 ? -v : v});
       return clauses;
     }},
    // Two long clauses of repeats over the same variables.
    {"TwoRepeatedClauses", 20,
     [] {
       return std::vector<std::vector<int>>{
           joined(repeated(4, 400000), repeated(-5, 400000)),
           joined(repeated(-5, 300000), repeated(4, 300000))};
     }},
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

class LongClause : public testing::TestWithParam<LongCase> {};

TEST_P(LongClause, SolvedAndChecked) {
  const LongCase& c = GetParam();
  Cnf cnf = bundled(std::string(TEST_DATA_DIR) + "/real/uf20-01.cnf");
  cnf.vars = c.vars;
  for (const std::vector<int>& clause : c.extra()) cnf.clauses.push_back(clause);
  std::string path = write_file(std::string(c.name) + ".cnf", dimacs(cnf));
  auto start = std::chrono::steady_clock::now();
  RunOptions options;
  options.timeout_seconds = 100;
  SolverRun r = run_args({path, "1"}, options);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 200);
  EXPECT_EQ(check_output(cnf, r.out), "");
#if !defined(__SANITIZE_ADDRESS__)
  // Quadratic work would take minutes here; the linear build a fraction of
  // a second.
  EXPECT_LT(seconds, 5.0);
#else
  (void)seconds;
#endif
}

INSTANTIATE_TEST_SUITE_P(Table, LongClause, testing::ValuesIn(kLong),
                         [](const testing::TestParamInfo<LongCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
