// The generators of structured formulas are only worth benchmarking with if
// their formulas say what they claim.  Each program is run as scripts run
// it; its text is read by the tests' own reader and its planted model
// checked by the tests' own checker.  On formulas small enough to search
// exhaustively, the set of models is compared with what the formula
// encodes: Latin completions, pigeon placements, factorisations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dimacs_check.h"

namespace {

std::string bin(const std::string& name) { return std::string(GEN_BIN_DIR) + "/" + name; }

// The standard output of a run that must succeed.
std::string output(const std::string& program, const std::vector<std::string>& args) {
  SolverRun run = run_program(bin(program), args);
  EXPECT_EQ(run.status, 0) << program << ": " << run.err;
  return run.out;
}

Cnf parsed(const std::string& text) {
  Cnf cnf;
  std::string error;
  EXPECT_TRUE(parse_cnf(text, cnf, error)) << error;
  // The header's count is exact: one line per clause after it, nothing else.
  size_t header = text.find("p cnf ");
  EXPECT_NE(header, std::string::npos);
  std::string body = text.substr(text.find('\n', header) + 1);
  EXPECT_EQ((size_t)std::count(body.begin(), body.end(), '\n'), cnf.clauses.size());
  return cnf;
}

bool satisfies(const Cnf& cnf, uint64_t mask) {
  for (const std::vector<int>& c : cnf.clauses) {
    bool sat = false;
    for (int lit : c) sat |= (lit > 0) == ((mask >> (std::abs(lit) - 1) & 1) != 0);
    if (!sat) return false;
  }
  return true;
}

// Every model of a formula of few variables, as bit masks (bit v-1: v true).
std::vector<uint64_t> all_models(const Cnf& cnf) {
  EXPECT_LE(cnf.vars, 20);
  std::vector<uint64_t> models;
  for (uint64_t mask = 0; mask < (1ULL << cnf.vars); mask++)
    if (satisfies(cnf, mask)) models.push_back(mask);
  return models;
}

struct Case {
  std::string program;
  std::vector<std::string> args;
  bool satisfiable;
};

TEST(Generators, WellFormedTheSameForTheSameArgumentsAndThePlantedModelHolds) {
  const Case cases[] = {
      {"gen_colour", {"30", "3", "60", "1"}, true},
      {"gen_colour", {"200", "3", "479", "7"}, true},
      {"gen_colour", {"80", "4", "350", "2"}, true},
      {"gen_colour", {"5", "5", "10", "3"}, true},  // the complete graph
      {"gen_colour", {"7", "1", "0", "3"}, true},
      {"gen_qwh", {"10", "42", "1"}, true},
      {"gen_qwh", {"9", "81", "5"}, true},  // nothing given
      {"gen_qwh", {"6", "0", "2"}, true},   // nothing to fill: no variables
      {"gen_qwh", {"1", "1", "2"}, true},
      {"gen_php", {"6", "6"}, true},
      {"gen_php", {"5", "6"}, true},
      {"gen_php", {"7", "6"}, false},
      {"gen_php", {"0", "0"}, true},
      {"gen_factor", {"2", "2", "1"}, true},
      {"gen_factor", {"8", "8", "1"}, true},
      {"gen_factor", {"13", "9", "4"}, true},
      {"gen_factor", {"31", "31", "9"}, true},
  };
  for (const Case& c : cases) {
    std::string shown = c.program;
    for (const std::string& a : c.args) shown += " " + a;
    SCOPED_TRACE(shown);
    std::string text = output(c.program, c.args);
    EXPECT_EQ(output(c.program, c.args), text);
    Cnf cnf = parsed(text);
    if (c.satisfiable) {
      std::vector<std::string> model_args = c.args;
      model_args.push_back("--model");
      EXPECT_EQ(check_output(cnf, output(c.program, model_args)), "");
    }
    if (c.program != "gen_php") {
      std::vector<std::string> other = c.args;
      other.back() = std::to_string(std::stoi(other.back()) + 1);
      if (cnf.vars > 10) {
        EXPECT_NE(output(c.program, other), text) << "the seed changes nothing";
      }
    }
  }
}

TEST(Generators, RefuseWhatTheyCannotMake) {
  const Case cases[] = {
      {"gen_colour", {"6", "3", "13", "1"}, false},  // 12 edges fit between classes of 2
      {"gen_colour", {"6", "1", "1", "1"}, false},
      {"gen_colour", {"6", "3", "1"}, false},
      {"gen_qwh", {"5", "26", "1"}, false},
      {"gen_qwh", {"5", "3", "1", "--model", "--square"}, false},
      {"gen_php", {"6", "5", "--model"}, false},  // no model to write
      {"gen_php", {"6", "-1"}, false},
      {"gen_factor", {"1", "5", "1"}, false},
      {"gen_factor", {"32", "5", "1"}, false},
      {"gen_factor", {"5", "5", "x"}, false},
  };
  for (const Case& c : cases) {
    SolverRun run = run_program(bin(c.program), c.args);
    EXPECT_EQ(run.status, 2) << c.program << " " << c.args[0] << " " << c.args[1];
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
}

// Pigeons and holes: the models give every pigeon at least one hole and no
// hole two pigeons, so there are none with more pigeons than holes.  With
// as many holes as pigeons they are the placements; two pigeons in four
// holes have 3^4 - 2 * 2^4 + 1 of them (each hole empty or one pigeon's,
// neither pigeon left out).
TEST(Generators, PigeonholeModelsFillNoHoleTwice) {
  struct Count {
    int pigeons, holes;
    size_t models;
  };
  for (Count c : {Count{3, 2, 0}, Count{4, 3, 0}, Count{3, 3, 6}, Count{2, 4, 50}}) {
    Cnf cnf = parsed(output("gen_php", {std::to_string(c.pigeons), std::to_string(c.holes)}));
    EXPECT_EQ(all_models(cnf).size(), c.models) << c.pigeons << " pigeons, " << c.holes << " holes";
  }
}

// The planted colouring: every vertex one colour, classes of sizes within
// one, every edge between two classes, each pair of classes with as many
// edges as any other give or take one, and no edge twice.
TEST(Generators, ColouringGraphsAreFlatAndTheColouringHidden) {
  const int n = 61, k = 4, m = 240;
  std::vector<std::string> args = {std::to_string(n), std::to_string(k), std::to_string(m), "5"};
  Cnf cnf = parsed(output("gen_colour", args));
  ASSERT_EQ(cnf.vars, n * k);
  EXPECT_EQ(cnf.clauses.size(), (size_t)(n + n * k * (k - 1) / 2 + m * k));
  args.push_back("--model");
  std::istringstream model(output("gen_colour", args));
  std::vector<int> colour(n, -1), class_size(k, 0);
  std::string token;
  while (model >> token)
    if (token != "s" && token != "SATISFIABLE" && token != "v" && std::stoi(token) > 0) {
      int v = std::stoi(token) - 1;
      ASSERT_EQ(colour[v / k], -1) << "vertex " << v / k + 1 << " has two colours";
      colour[v / k] = v % k;
    }
  for (int v = 0; v < n; v++) {
    ASSERT_GE(colour[v], 0);
    class_size[colour[v]]++;
  }
  auto sizes = std::minmax_element(class_size.begin(), class_size.end());
  EXPECT_LE(*sizes.second - *sizes.first, 1);

  std::set<std::pair<int, int>> edges;
  std::vector<std::vector<int>> between(k, std::vector<int>(k, 0));
  for (const std::vector<int>& c : cnf.clauses) {
    if (c.size() != 2 || std::abs(c[0]) % k != 1 % k || (std::abs(c[0]) - 1) / k == (std::abs(c[1]) - 1) / k)
      continue;  // one clause per edge: the one of the first colour
    int u = (std::abs(c[0]) - 1) / k, w = (std::abs(c[1]) - 1) / k;
    EXPECT_TRUE(edges.insert({std::min(u, w), std::max(u, w)}).second) << "edge twice";
    between[std::min(colour[u], colour[w])][std::max(colour[u], colour[w])]++;
  }
  EXPECT_EQ(edges.size(), (size_t)m);
  int least = m, most = 0;
  for (int a = 0; a < k; a++)
    for (int b = a + 1; b < k; b++) {
      least = std::min(least, between[a][b]);
      most = std::max(most, between[a][b]);
    }
  EXPECT_LE(most - least, 1);
}

// The puzzle (--square) and the formula agree: the formula's models are as
// many as the puzzle's Latin completions, found by trying every filling.
// The squares themselves are Latin, and they differ from seed to seed.
TEST(Generators, QuasigroupModelsAreTheLatinCompletions) {
  auto puzzle = [](int n, int holes, int seed) {
    std::istringstream in(output("gen_qwh", {std::to_string(n), std::to_string(holes),
                                             std::to_string(seed), "--square"}));
    std::vector<int> cells;  // symbol 1..n, 0 for a hole
    std::string token;
    while (in >> token) cells.push_back(token == "." ? 0 : std::stoi(token));
    EXPECT_EQ(cells.size(), (size_t)(n * n));
    return cells;
  };
  auto latin = [](int n, const std::vector<int>& cells) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++)
        for (int l = j + 1; l < n; l++)
          if ((cells[i * n + j] && cells[i * n + j] == cells[i * n + l]) ||
              (cells[j * n + i] && cells[j * n + i] == cells[l * n + i]))
            return false;
    return true;
  };
  std::set<std::vector<int>> squares;
  for (int seed = 1; seed <= 4; seed++) {
    std::vector<int> full = puzzle(7, 0, seed);
    EXPECT_TRUE(latin(7, full));
    squares.insert(full);
  }
  EXPECT_EQ(squares.size(), 4u);

  for (int seed = 1; seed <= 6; seed++) {
    const int n = 4, holes = 7;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<int> cells = puzzle(n, holes, seed);
    ASSERT_TRUE(latin(n, cells));
    std::vector<int> where;
    for (int i = 0; i < n * n; i++)
      if (!cells[i]) where.push_back(i);
    ASSERT_EQ(where.size(), (size_t)holes);
    size_t completions = 0;
    for (int fill = 0; fill < 1 << (2 * holes); fill++) {  // 4 symbols: 2 bits a hole
      for (int h = 0; h < holes; h++) cells[where[h]] = (fill >> (2 * h) & 3) + 1;
      completions += latin(n, cells);
    }
    Cnf cnf = parsed(output("gen_qwh", {std::to_string(n), std::to_string(holes), std::to_string(seed)}));
    EXPECT_GE(completions, 1u);
    EXPECT_EQ(all_models(cnf).size(), completions);
  }
}

// With the inputs fixed, the multiplier's clauses fix every gate by unit
// propagation; they are consistent exactly when the inputs are factors of
// N above 1.
TEST(Generators, FactoringModelsAreTheFactorisations) {
  struct Width {
    int p, q, seed;
  };
  for (Width w : {Width{3, 3, 1}, Width{4, 3, 2}, Width{2, 5, 3}, Width{4, 4, 7}}) {
    std::vector<std::string> args = {std::to_string(w.p), std::to_string(w.q), std::to_string(w.seed)};
    std::string text = output("gen_factor", args);
    SCOPED_TRACE(text.substr(0, text.find('\n')));
    uint64_t n = std::stoull(text.substr(text.find("N = ") + 4));
    Cnf cnf = parsed(text);
    int factorisations = 0;
    for (uint64_t a = 0; a < (1u << w.p); a++)
      for (uint64_t b = 0; b < (1u << w.q); b++) {
        std::vector<int> value(cnf.vars + 1, -1);  // -1: unassigned
        for (int i = 0; i < w.p; i++) value[1 + i] = a >> i & 1;
        for (int j = 0; j < w.q; j++) value[1 + w.p + j] = b >> j & 1;
        bool conflict = false;
        for (bool changed = true; changed && !conflict;) {
          changed = false;
          for (const std::vector<int>& c : cnf.clauses) {
            int open = 0, last = 0;
            bool sat = false;
            for (int lit : c) {
              int v = value[std::abs(lit)];
              if (v < 0) open++, last = lit;
              sat |= v == (lit > 0);
            }
            if (sat) continue;
            if (open == 0) conflict = true;
            if (open == 1) value[std::abs(last)] = last > 0, changed = true;
          }
        }
        if (!conflict) {
          for (int v = 1; v <= cnf.vars; v++) ASSERT_GE(value[v], 0) << "gate " << v << " left open";
        }
        bool factors = a * b == n && a > 1 && b > 1;
        EXPECT_EQ(!conflict, factors) << a << " * " << b << " against N = " << n;
        factorisations += factors;
      }
    EXPECT_GE(factorisations, 1);
  }
}

}  // namespace
