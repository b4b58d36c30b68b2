// The check of a model against the clauses as read, and its value lines.
#pragma once

#include "formula/assignment.h"

// 1 when the model satisfies every clause as read; otherwise the report
// of the first clause it does not satisfy, and 0.
int verify_sol(const assignment& model);
void print_solution(const assignment& model);
