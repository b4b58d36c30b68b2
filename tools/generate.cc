/*
 * Turns a generator's command line into flags and positionals, and prints the finished formula.
 * Number conversion is a separate step, so parse_args checks only how many positionals there are.
 * The writers report stream errors as false, which finish turns into a return value of 1.
 */
#include "generate.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool parse_number(const char* text, long long lo, long long hi, long long* out) {
  if (*text == '\0') return false;
  // strtoll sets errno on overflow but never clears it, so a stale ERANGE would reject a good
  // number.
  errno = 0;
  char* end;
  long long v = strtoll(text, &end, 10);
  if (errno == ERANGE || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool parse_args(int argc, char** argv, size_t count, const char* usage, GenArgs* out,
                const char* own_flag) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--model") == 0)
      out->model = true;
    else if (own_flag && strcmp(argv[i], own_flag) == 0)
      out->own_flag = true;
    else
      out->positional.push_back(argv[i]);
  }
  if (out->positional.size() == count) return true;
  fprintf(stderr, "usage: %s\n", usage);
  return false;
}

bool Formula::write_cnf(const std::vector<std::string>& comments, FILE* out) const {
  for (const std::string& line : comments) fprintf(out, "c %s\n", line.c_str());
  fprintf(out, "p cnf %d %lld\n", vars(), clauses_);
  bool first = true;
  for (int lit : lits_) {
    if (lit == 0) {
      // An empty clause has no literal before its 0, hence no leading space.
      fputs(first ? "0\n" : " 0\n", out);
      first = true;
      continue;
    }
    fprintf(out, first ? "%d" : " %d", lit);
    first = false;
  }
  return !ferror(out);
}

bool Formula::write_model(FILE* out) const {
  fputs("s SATISFIABLE\n", out);
  for (int v = 1; v <= vars(); v++) {
    fprintf(out, (v - 1) % 10 == 0 ? "v %d" : " %d", value_[v] ? v : -v);
    // With 12 variables, lines end after 10 and 12.
    if (v % 10 == 0 || v == vars()) fputc('\n', out);
  }
  fputs("v 0\n", out);
  return !ferror(out);
}

int finish(const char* name, const Formula& f, const std::vector<std::string>& comments,
           bool model) {
  bool ok = model ? f.write_model(stdout) : f.write_cnf(comments, stdout);
  // Buffered output may fail only here, after the writer has returned true.
  if (fflush(stdout) != 0) ok = false;
  if (ok) return 0;
  fprintf(stderr, "%s: write failed\n", name);
  return 1;
}
