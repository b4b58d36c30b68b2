// gen_ksat: write a uniform random k-SAT formula.
//
//   gen_ksat VARS CLAUSES K SEED
//
// Every clause takes K distinct variables drawn uniformly and a sign for
// each by a fair coin, independently of the other clauses.  Nothing is
// planted: near the threshold ratio about half the formulas have no model.
// The draws come from splitmix64 seeded with SEED, so the same arguments
// give the same text everywhere.  The formula goes to standard output.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

uint64_t state;

uint64_t next() {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint64_t below(uint64_t n) { return (uint64_t)(((unsigned __int128)next() * n) >> 64); }

bool number(const char* text, long long lo, long long hi, long long* out) {
  errno = 0;
  char* end;
  long long v = strtoll(text, &end, 10);
  if (*text == '\0' || *end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long long vars, clauses, k, seed;
  if (argc != 5 || !number(argv[1], 1, 4000009, &vars) ||
      !number(argv[2], 0, 19999999, &clauses) || !number(argv[3], 1, vars, &k) ||
      !number(argv[4], 0, 4294967295LL, &seed)) {
    fprintf(stderr, "usage: gen_ksat VARS CLAUSES K SEED  (1 <= K <= VARS)\n");
    return 2;
  }
  state = (uint64_t)seed;
  std::vector<long long> mark(vars + 1, -1);
  std::vector<long long> clause(k);
  printf("c uniform random %lld-SAT, seed %lld\np cnf %lld %lld\n", k, seed, vars, clauses);
  for (long long c = 0; c < clauses; c++) {
    for (long long j = 0; j < k; j++) {
      long long v;
      do v = 1 + (long long)below(vars); while (mark[v] == c);
      mark[v] = c;
      clause[j] = next() >> 63 ? v : -v;
    }
    for (long long j = 0; j < k; j++) printf("%lld ", clause[j]);
    printf("0\n");
  }
  return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
}
