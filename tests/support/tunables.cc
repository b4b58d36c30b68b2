/*
 * Turns text such as "scan_limit=50" into changes of the solver's global tuning variables. The
 * one-string form splits name from value for the other, which assigns only after the whole value
 * parses, so a rejected one leaves the globals untouched. Copies taken at program start let
 * reset_tunables() undo every setting.
 */
#include "tunables.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "walks/cc/ranking.h"
#include "walks/cc/tuning.h"
#include "walks/prob/tuning.h"
#include "walks/walk.h"

namespace {

// The start values, taken before anything can change them.
const RankingTuning kRanking = ranking_tuning;
const int kWalkMode = neighbor_walk_mode;
const ProbRestartTuning kRestarts = prob_restart_tuning;

bool to_int(const std::string& text, int* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end;
  long long v = strtoll(text.c_str(), &end, 10);
  // The whole text must be consumed: "12x" stops at 'x' and fails. The range test precedes the
  // narrowing to int.
  if (*end != 0 || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *value = (int)v;
  return true;
}

bool to_ints(const std::string& text, std::vector<int>* values) {
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    int v;
    // Without a further comma the huge count is clipped to the end of the text. An empty piece, as
    // in "1,,2" or "1,", fails in to_int().
    if (!to_int(text.substr(start, comma - start), &v)) return false;
    values->push_back(v);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// An out-of-range number is still stored in *mode, so callers must test the result first.
bool to_mode(const std::string& text, int* mode) {
  return to_int(text, mode) && *mode >= -1 && *mode <= 1;
}

}  // namespace

bool set_tunable(const std::string& name, const std::string& value, std::string* error) {
  int n;
  bool ok = false;
  if (name == "ranking") {
    ok = to_mode(value, &n);
    if (ok) ranking_tuning.mode = n;
  } else if (name == "scan_limit") {
    ok = to_int(value, &n) && n >= 0;
    if (ok) ranking_tuning.scan_limit = n;
  } else if (name == "switch") {
    std::vector<int> v;
    ok = to_ints(value, &v) && v.size() == 5;
    if (ok) ranking_tuning.bounds = RankingSwitch{v[0], v[1], v[2], v[3], v[4]};
  } else if (name == "walk") {
    ok = to_mode(value, &n);
    if (ok) neighbor_walk_mode = n;
  } else if (name == "restart_base") {
    ok = to_int(value, &n) && n >= 1;
    if (ok) prob_restart_tuning.base_flips = n;
  } else {
    *error = "no tunable named '" + name + "'";
    return false;
  }
  if (!ok) *error = "'" + value + "' is not a value of " + name;
  return ok;
}

bool set_tunable(const std::string& assignment, std::string* error) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos) {
    *error = "'" + assignment + "' is not name=value";
    return false;
  }
  // Only the first '=' splits; later ones stay in the value.
  return set_tunable(assignment.substr(0, eq), assignment.substr(eq + 1), error);
}

void reset_tunables() {
  ranking_tuning = kRanking;
  neighbor_walk_mode = kWalkMode;
  prob_restart_tuning = kRestarts;
}
