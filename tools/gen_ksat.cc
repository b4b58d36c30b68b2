// gen_ksat: write a uniform random k-SAT formula.
//
//   gen_ksat VARS CLAUSES K SEED
//
// Every clause takes K distinct variables drawn uniformly and a sign for
// each by a fair coin, independently of the other clauses.  Nothing is
// planted: near the threshold ratio about half the formulas have no model.
// The draws come from splitmix64 seeded with SEED, so the same arguments
// give the same text everywhere.  The formula goes to standard output.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "generate.h"

int main(int argc, char** argv) {
  long long vars, clauses, k, seed;
  if (argc != 5 || !parse_number(argv[1], 1, 4000009, &vars) ||
      !parse_number(argv[2], 0, 19999999, &clauses) || !parse_number(argv[3], 1, vars, &k) ||
      !parse_number(argv[4], 0, 4294967295LL, &seed)) {
    fprintf(stderr, "usage: gen_ksat VARS CLAUSES K SEED  (1 <= K <= VARS)\n");
    return 2;
  }
  Rng rng((uint64_t)seed);
  std::vector<long long> mark(vars + 1, -1);
  std::vector<long long> clause(k);
  printf("c uniform random %lld-SAT, seed %lld\np cnf %lld %lld\n", k, seed, vars, clauses);
  for (long long c = 0; c < clauses; c++) {
    for (long long j = 0; j < k; j++) {
      long long v;
      do v = 1 + (long long)rng.below(vars); while (mark[v] == c);
      mark[v] = c;
      clause[j] = rng.coin() ? v : -v;
    }
    for (long long j = 0; j < k; j++) printf("%lld ", clause[j]);
    printf("0\n");
  }
  return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
}
