// What the generators of structured formulas share: their pseudo-random
// sequence, the parsing of their arguments, and a formula that is built in
// memory and written as DIMACS CNF, or as the assignment hidden in it.
//
// A generator that plants a model knows the value of every variable it
// creates, so its formula can print that model in the solver's own output
// format ("s SATISFIABLE", then value lines) for a checker to verify.
#ifndef GENERATE_H
#define GENERATE_H

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

// splitmix64: the same sequence on every platform for the same seed.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n) for n >= 1.
  uint64_t below(uint64_t n) { return (uint64_t)(((unsigned __int128)next() * n) >> 64); }
  bool coin() { return next() >> 63; }
  // A uniformly random order of the entries.
  template <class T>
  void shuffle(std::vector<T>& v) {
    for (size_t i = v.size(); i > 1; i--) std::swap(v[i - 1], v[below(i)]);
  }

 private:
  uint64_t state_;
};

// A whole argument as a decimal integer in [lo, hi].
bool parse_number(const char* text, long long lo, long long hi, long long* out);

// The command line of a generator: its positional arguments, the flag
// --model, which asks for the planted assignment instead of the formula, and
// a flag of the generator's own, when it has one.
struct GenArgs {
  std::vector<const char*> positional;
  bool model = false;
  bool own_flag = false;
};
// false (after the usage line on standard error) when the arguments are
// not `count` positionals with --model and `own_flag` (unless null)
// optional among them.
bool parse_args(int argc, char** argv, size_t count, const char* usage, GenArgs* out,
                const char* own_flag = nullptr);

// Clauses over variables 1..vars() with the value each variable has in the
// planted assignment (when there is one).
class Formula {
 public:
  // A new variable with its planted value; returns its number.
  int add_var(bool value = false) {
    value_.push_back(value);
    return (int)value_.size() - 1;
  }
  int vars() const { return (int)value_.size() - 1; }
  bool value(int lit) const { return lit > 0 ? value_[lit] : !value_[-lit]; }

  void add_clause(std::initializer_list<int> lits) { add_clause(lits.begin(), lits.end()); }
  void add_clause(const std::vector<int>& lits) { add_clause(lits.data(), lits.data() + lits.size()); }
  void add_clause(const int* begin, const int* end) {
    lits_.insert(lits_.end(), begin, end);
    lits_.push_back(0);
    clauses_++;
  }
  long long clauses() const { return clauses_; }

  // The comment lines (each without "c " and newline), the header and the
  // clauses, one a line.  Returns false when writing fails.
  bool write_cnf(const std::vector<std::string>& comments, FILE* out) const;
  // "s SATISFIABLE" and the planted values, ten to a "v " line, ending in 0.
  bool write_model(FILE* out) const;

 private:
  std::vector<char> value_{0};  // entry 0 unused
  std::vector<int> lits_;       // the clauses, each ended by 0
  long long clauses_ = 0;
};

// The end of every generator's main: the formula or its model to standard
// output; 0, or 1 with a line on standard error when writing failed.
int finish(const char* name, const Formula& f, const std::vector<std::string>& comments,
           bool model);

#endif
