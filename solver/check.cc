// The final check of a model against the clauses as read, with a report of
// the first clause it does not satisfy, and the value lines of the model.
// A failed write is noted for the ending; the value lines stop at the first.
#include <cerrno>
#include <cstdio>

#include "solver.h"

int verify_sol() {
  literal* const* clauses = simplify == 1 ? org_clause_lit : clause_lit;
  const int* counts = simplify == 1 ? org_clause_lit_count : clause_lit_count;
  for (int c = 0; c < num_clauses; c++) {
    const literal* lits = clauses[c];
    int n = counts[c];
    int j = 0;
    while (j < n && cur_soln[lits[j].var_index] != lits[j].polarity) j++;
    if (j < n) continue;

    begin_output();  // the report goes out whole
    printf("c clause %d is not satisfied\n", c);
    if (fflush(stdout) != 0) note_output_error(errno);
    if (simplify == 1 && clause_delete[c] == 1) {
      printf("c this clause is deleted by UP.\n");
      if (fflush(stdout) != 0) note_output_error(errno);
    }
    printf("c ");
    for (j = 0; j < n; j++)
      printf("%s%d ", lits[j].polarity == 0 ? "-" : "", lits[j].var_index);
    printf("\n");
    if (fflush(stdout) != 0) note_output_error(errno);
    for (j = 0; j < n; j++) printf("%d ", cur_soln[lits[j].var_index]);
    printf("\n");
    if (fflush(stdout) != 0) note_output_error(errno);
    end_output();
    return 0;
  }
  return 1;
}

void print_solution() {
  // Built one line at a time: ten values of at most eight characters each.
  char line[128];
  int length = 0;
  line[length++] = 'v';
  line[length++] = ' ';
  for (int i = 1; i <= num_vars; i++) {
    length += sprintf(line + length, "%s%d", cur_soln[i] == 0 ? "-" : "", i);
    if (i % 10 == 0) {
      line[length++] = '\n';
      fwrite(line, 1, length, stdout);
      if (fflush(stdout) != 0) {
        note_output_error(errno);
        return;
      }
      length = 0;
      line[length++] = 'v';
      line[length++] = ' ';
    } else {
      line[length++] = ' ';
    }
  }
  line[length++] = '0';
  line[length++] = '\n';
  fwrite(line, 1, length, stdout);
  if (fflush(stdout) != 0) note_output_error(errno);
}
