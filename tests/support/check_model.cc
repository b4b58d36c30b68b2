// check_model FILE < solver-output
//
// Exit status 0 when the output holds a model that satisfies every clause
// of FILE, 1 with a message otherwise, 2 when FILE cannot be read.
#include <iostream>
#include <iterator>
#include <string>

#include "dimacs_check.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: check_model FILE < solver-output\n";
    return 2;
  }
  Cnf cnf;
  std::string error;
  if (!read_cnf(argv[1], cnf, error)) {
    std::cerr << "check_model: " << error << "\n";
    return 2;
  }
  std::string output((std::istreambuf_iterator<char>(std::cin)),
                     std::istreambuf_iterator<char>());
  std::string problem = check_output(cnf, output);
  if (!problem.empty()) {
    std::cout << "invalid: " << argv[1] << ": " << problem << "\n";
    return 1;
  }
  return 0;
}
