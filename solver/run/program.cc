// The whole program: the command line in, a single run or the parallel
// mode, the exit status out.
#include "run/program.h"

#include "base/endings.h"
#include "base/output.h"
#include "run/driver.h"
#include "run/options.h"
#include "run/parallel.h"

int solver_main(int argc, char** argv) {
  install_signal_endings();
  run_options o;
  int status = parse_options(argc, argv, &o);
  if (status >= 0) return finish_output(status);
  if (!o.file) {
    say_last("c usage: %s <instance.cnf|-> [<seed>]  (seed: a 32-bit decimal "
             "integer, %d when it is left out)",
             argc > 0 ? argv[0] : "solver", DEFAULT_SEED);
    return finish_output(255);
  }
  if (o.time_limit > 0) arm_time_limit(o.time_limit);
  return finish_output(o.jobs >= 0 ? run_parallel(o) : run_single(o));
}
