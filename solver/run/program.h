// The whole program: the command line in, the exit status out.
#pragma once

int solver_main(int argc, char** argv);
