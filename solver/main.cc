// The solver program.
#include "run/program.h"

int main(int argc, char** argv) { return solver_main(argc, argv); }
