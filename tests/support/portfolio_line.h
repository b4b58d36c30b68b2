// The first line of a parallel run's answer, "c portfolio: seed N[ walk
// W[, shared]]", taken apart, so that a test can run the single run it
// names and compare what follows; and argument lists joined.
#pragma once

#include <sstream>
#include <string>
#include <vector>

struct portfolio_answer {
  bool named = false;   // the first line is a portfolio line
  bool shared = false;  // it ends in ", shared"
  std::string seed, walk, rest;  // walk: "" when the line names none
};

inline portfolio_answer parse_portfolio_answer(const std::string& out) {
  portfolio_answer a;
  size_t end = out.find('\n');
  if (end == std::string::npos) return a;
  std::istringstream head(out.substr(0, end));
  std::string c, word, seed_word;
  head >> c >> word >> seed_word >> a.seed;
  if (c != "c" || word != "portfolio:" || seed_word != "seed" || a.seed.empty()) return a;
  std::string walk_word, marker;
  if (head >> walk_word >> a.walk && walk_word != "walk") return a;
  if (!a.walk.empty() && a.walk.back() == ',') {
    a.walk.pop_back();
    if (!(head >> marker) || marker != "shared") return a;
    a.shared = true;
  }
  if (head >> marker) return a;  // anything more is not a portfolio line
  a.named = true;
  a.rest = out.substr(end + 1);
  return a;
}

inline std::vector<std::string> joined(std::vector<std::string> a,
                                       const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
