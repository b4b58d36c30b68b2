// The solver program.
#include "solver.h"

int main(int argc, char** argv) { return solver_main(argc, argv); }
