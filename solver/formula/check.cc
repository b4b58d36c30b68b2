// The final check of a model against the clauses as read, with a report of
// the first clause it does not satisfy, and the value lines of the model.
// Both read the assignment that the walk hands over.  The value lines stop
// at the first failed write.
#include "formula/check.h"

#include <cstdio>
#include <cstdlib>

#include "base/endings.h"
#include "base/memory.h"
#include "base/output.h"
#include "formula/store.h"


int verify_sol(const assignment& model) {
  for (int c = 0; c < num_clauses; c++) {
    const lit_code* lits = read_clause_lits(c);
    int n = read_clause_length(c);
    int j = 0;
    while (j < n && model[lit_var(lits[j])] != lit_sign(lits[j])) j++;
    if (j < n) continue;

    // The clause and the values of its literals' variables, each line a
    // comment with one space after each entry: at most 12 bytes a literal,
    // 3 a value.
    char* shown = (char*)checked_alloc((size_t)n * 15 + 6, "the report of a clause");
    char* values = shown + (size_t)n * 12 + 3;
    int at = sprintf(shown, "c "), at_values = sprintf(values, "c ");
    for (j = 0; j < n; j++) {
      at += sprintf(shown + at, "%s%d ", lit_sign(lits[j]) == 0 ? "-" : "", lit_var(lits[j]));
      at_values += sprintf(values + at_values, "%d ", model[lit_var(lits[j])]);
    }
    values[at_values] = 0;
    begin_output();  // the report goes out whole
    say("c clause %d is not satisfied", c);
    if (simplify == 1 && clause_delete[c] == 1) say("c this clause is deleted by UP.");
    say("%s", shown);
    say("%s", values);
    end_output();
    free(shown);
    return 0;
  }
  return 1;
}

void print_solution(const assignment& model) {
  // Built one line at a time: ten values of at most eight characters each.
  char line[128];
  int length = 0;
  line[length++] = 'v';
  line[length++] = ' ';
  for (int i = 1; i <= num_vars; i++) {
    length += sprintf(line + length, "%s%d", model[i] == 0 ? "-" : "", i);
    if (i % 10 == 0) {
      line[length++] = '\n';
      if (!write_text(line, length)) return;
      length = 0;
      line[length++] = 'v';
      line[length++] = ' ';
    } else {
      line[length++] = ' ';
    }
  }
  line[length++] = '0';
  line[length++] = '\n';
  write_text(line, length);
}
