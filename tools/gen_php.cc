// gen_php: the pigeonhole formulas.
//
//   gen_php PIGEONS HOLES [--model]
//
// Variable (i - 1) * HOLES + j says that pigeon i (1..PIGEONS) sits in hole
// j (1..HOLES).  Per pigeon a clause puts it into some hole; per hole and
// pair of pigeons a binary clause keeps them apart.  With more pigeons than
// holes the formula has no model (PIGEONS = HOLES + 1 is the classic one,
// hard for resolution); with at most as many pigeons as holes it has, and
// --model writes one (pigeon i in hole i) as a solver's answer.  HOLES
// pigeons in HOLES holes, or one pigeon fewer ("pigeonhole with a hole"),
// are the satisfiable formulas closest to the unsatisfiable ones.  Nothing
// is drawn at random: the arguments fix the formula.
#include <cstdio>
#include <string>
#include <vector>

#include "generate.h"

int main(int argc, char** argv) {
  const char* usage = "gen_php PIGEONS HOLES [--model]";
  GenArgs args;
  if (!parse_args(argc, argv, 2, usage, &args)) return 2;
  long long pigeons, holes;
  if (!parse_number(args.positional[0], 0, 200, &pigeons) ||
      !parse_number(args.positional[1], 0, 200, &holes)) {
    fprintf(stderr, "usage: %s  (both at most 200)\n", usage);
    return 2;
  }
  if (args.model && pigeons > holes) {
    fprintf(stderr, "gen_php: %lld pigeons in %lld holes have no model\n", pigeons, holes);
    return 2;
  }
  Formula f;
  for (int i = 0; i < pigeons; i++)
    for (int j = 0; j < holes; j++) f.add_var(i == j);
  auto var = [holes](int i, int j) { return (int)(i * holes + j + 1); };
  std::vector<int> some(holes);
  for (int i = 0; i < pigeons; i++) {
    for (int j = 0; j < holes; j++) some[j] = var(i, j);
    f.add_clause(some);
  }
  for (int j = 0; j < holes; j++)
    for (int i = 0; i < pigeons; i++)
      for (int k = i + 1; k < pigeons; k++) f.add_clause({-var(i, j), -var(k, j)});
  return finish("gen_php", f,
                {"pigeonhole: " + std::to_string(pigeons) + " pigeons, " +
                     std::to_string(holes) + " holes"},
                args.model);
}
