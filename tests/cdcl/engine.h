// What the engine's tests share: whether this build has the engine, and
// pigeonhole formulas, which have no model and whose search time grows
// steeply with their size.
#pragma once

#include <unistd.h>

#include <string>

// SOLVER_CDCL_BINARY is "" in a build without the engine.
inline bool engine_built() { return access(SOLVER_CDCL_BINARY, X_OK) == 0; }

#define ENGINE_MISSING "no complete engine in this build (it needs libcadical-dev)"

// `holes` + 1 pigeons, each in some hole, no two in one.
inline std::string pigeonhole(int holes) {
  int pigeons = holes + 1;
  auto var = [&](int p, int h) { return std::to_string(p * holes + h + 1); };
  std::string body;
  int clauses = 0;
  for (int p = 0; p < pigeons; p++, clauses++) {
    for (int h = 0; h < holes; h++) body += var(p, h) + " ";
    body += "0\n";
  }
  for (int h = 0; h < holes; h++)
    for (int a = 0; a < pigeons; a++)
      for (int b = a + 1; b < pigeons; b++, clauses++)
        body += "-" + var(a, h) + " -" + var(b, h) + " 0\n";
  return "p cnf " + std::to_string(pigeons * holes) + " " + std::to_string(clauses) + "\n" + body;
}
