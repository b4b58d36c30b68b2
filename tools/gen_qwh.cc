// gen_qwh: completion of a Latin square with holes (quasigroup with holes).
//
//   gen_qwh ORDER HOLES SEED [--model | --square]
//
// A random Latin square of order ORDER is drawn by the Jacobson-Matthews
// walk: starting from the cyclic square, ORDER^3 moves (and then as many
// as it takes to leave an improper square) each change the symbols of a
// 2x2x2 sub-cube of the incidence cube, which spreads the walk over all
// Latin squares evenly.  Then HOLES cells, uniformly chosen, are emptied.
// The square is a completion of what is left, so the formula is
// satisfiable by construction.
//
// Variables exist only for a hole's symbols that its row and column do not
// already hold: variable (r, c, s) says that cell (r, c) takes symbol s,
// numbered from 1 in the order of row, column, symbol.  Clauses: every hole
// takes at least one of its symbols and no two; every symbol that a row
// lacks goes into at least one of the row's holes and into no two; the same
// for columns.  A hole or a symbol with a single place left is a unit
// clause.  With --model the hidden square's symbols are written instead,
// as a solver's answer; with --square the puzzle, a row a line, the symbols
// numbered from 1 and a hole as ".".
#include <cstdio>
#include <string>
#include <vector>

#include "generate.h"

namespace {

const char* const usage = "gen_qwh ORDER HOLES SEED [--model | --square]";

// The incidence cube of a Latin square or of an improper one: entry
// (r, c, s) is 1 when cell (r, c) holds symbol s; every line of the cube
// sums to 1, and an improper square has one entry -1.
class Cube {
 public:
  explicit Cube(int n) : n_(n), f_((size_t)n * n * n, 0) {
    for (int r = 0; r < n; r++)
      for (int c = 0; c < n; c++) at(r, c, (r + c) % n) = 1;
  }
  signed char& at(int r, int c, int s) { return f_[((size_t)r * n_ + c) * n_ + s]; }

  // One move of the walk.
  void move(Rng& rng) {
    int r, c, s;
    if (improper_) {
      r = bad_r_, c = bad_c_, s = bad_s_;
    } else {
      // A zero entry, uniformly: any cell, any symbol but the one it holds.
      r = (int)rng.below(n_), c = (int)rng.below(n_);
      do s = (int)rng.below(n_); while (at(r, c, s) != 0);
    }
    int r2 = pick(rng, [&](int i) -> signed char& { return at(i, c, s); });
    int c2 = pick(rng, [&](int i) -> signed char& { return at(r, i, s); });
    int s2 = pick(rng, [&](int i) -> signed char& { return at(r, c, i); });
    at(r, c, s)++, at(r, c2, s2)++, at(r2, c, s2)++, at(r2, c2, s)++;
    at(r, c, s2)--, at(r, c2, s)--, at(r2, c, s)--, at(r2, c2, s2)--;
    improper_ = at(r2, c2, s2) < 0;
    bad_r_ = r2, bad_c_ = c2, bad_s_ = s2;
  }
  bool improper() const { return improper_; }

  // The symbol of each cell of a proper square, row by row.
  std::vector<int> square() {
    std::vector<int> sq((size_t)n_ * n_);
    for (int r = 0; r < n_; r++)
      for (int c = 0; c < n_; c++)
        for (int s = 0; s < n_; s++)
          if (at(r, c, s) == 1) sq[(size_t)r * n_ + c] = s;
    return sq;
  }

 private:
  // One of the entries of a line that are 1, uniformly: a proper square
  // has one, the lines through the improper entry have two.
  template <class Line>
  int pick(Rng& rng, Line line) {
    int found[2] = {0, 0}, count = 0;
    for (int i = 0; i < n_; i++)
      if (line(i) == 1) found[count++] = i;
    return found[count == 2 ? rng.below(2) : 0];
  }

  int n_;
  std::vector<signed char> f_;
  bool improper_ = false;
  int bad_r_ = 0, bad_c_ = 0, bad_s_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  GenArgs args;
  if (!parse_args(argc, argv, 3, usage, &args, "--square") || (args.model && args.own_flag)) {
    if (args.model && args.own_flag) fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  long long n, holes, seed;
  if (!parse_number(args.positional[0], 1, 150, &n) ||
      !parse_number(args.positional[1], 0, n * n, &holes) ||
      !parse_number(args.positional[2], 0, 4294967295LL, &seed)) {
    fprintf(stderr, "usage: %s  (ORDER 1..150, HOLES at most ORDER^2)\n", usage);
    return 2;
  }
  Rng rng((uint64_t)seed);
  Cube cube((int)n);
  // Order 1 has a single square, and no move to make.
  for (long long i = 0; n > 1 && (i < n * n * n || cube.improper()); i++) cube.move(rng);
  std::vector<int> square = cube.square();

  std::vector<int> cells(n * n);
  for (int i = 0; i < n * n; i++) cells[i] = i;
  rng.shuffle(cells);
  std::vector<char> hole(n * n, 0);
  for (long long i = 0; i < holes; i++) hole[cells[i]] = 1;
  if (args.own_flag) {
    for (int i = 0; i < n * n; i++) {
      if (hole[i]) printf(i % n ? " ." : ".");
      else printf(i % n ? " %d" : "%d", square[i] + 1);
      if (i % n == n - 1) putchar('\n');
    }
    if (fflush(stdout) == 0 && !ferror(stdout)) return 0;
    fprintf(stderr, "gen_qwh: write failed\n");
    return 1;
  }

  // What the givens already use: row r holds symbol s, column c holds s.
  std::vector<char> in_row(n * n, 0), in_col(n * n, 0);
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++)
      if (!hole[r * n + c]) {
        int s = square[r * n + c];
        in_row[r * n + s] = in_col[c * n + s] = 1;
      }

  Formula f;
  std::vector<int> var((size_t)n * n * n, 0);  // (r, c, s) -> variable, 0: none
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++)
      for (int s = 0; s < n; s++)
        if (hole[r * n + c] && !in_row[r * n + s] && !in_col[c * n + s])
          var[((size_t)r * n + c) * n + s] = f.add_var(square[r * n + c] == s);

  // Exactly one of the variables of each group, where a group is a cell's
  // symbols, a symbol's places in a row, or in a column.
  std::vector<int> group;
  auto exactly_one = [&f, &group]() {
    if (group.empty()) return;
    f.add_clause(group);
    for (size_t i = 0; i < group.size(); i++)
      for (size_t j = i + 1; j < group.size(); j++) f.add_clause({-group[i], -group[j]});
  };
  auto collect = [&](auto variable_of) {
    group.clear();
    for (int i = 0; i < n; i++)
      if (int x = variable_of(i)) group.push_back(x);
  };
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++) {
      if (!hole[r * n + c]) continue;
      collect([&](int s) { return var[((size_t)r * n + c) * n + s]; });
      exactly_one();
    }
  for (int r = 0; r < n; r++)
    for (int s = 0; s < n; s++) {
      if (in_row[r * n + s]) continue;
      collect([&](int c) { return var[((size_t)r * n + c) * n + s]; });
      exactly_one();
    }
  for (int c = 0; c < n; c++)
    for (int s = 0; s < n; s++) {
      if (in_col[c * n + s]) continue;
      collect([&](int r) { return var[((size_t)r * n + c) * n + s]; });
      exactly_one();
    }

  return finish("gen_qwh", f,
                {"quasigroup with holes: order " + std::to_string(n) + ", " +
                     std::to_string(holes) + " holes, seed " + std::to_string(seed)},
                args.model);
}
