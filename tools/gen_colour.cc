// gen_colour: k-colouring of a random graph with a hidden colouring.
//
//   gen_colour VERTICES COLOURS EDGES SEED [--model]
//
// The graph is "flat": the vertices are dealt into COLOURS classes of sizes
// that differ by at most one (the hidden colouring), and the EDGES edges are
// spread over the pairs of classes as evenly as they go, each pair getting
// the same number give or take one, each edge drawn uniformly among the
// pairs of vertices of its two classes that are not joined yet.  No edge
// joins two vertices of one class, so the hidden colouring is a model: the
// formula is satisfiable by construction.  Near the colouring threshold
// (about 2.3 edges per vertex for 3 colours, 4.4 for 4) such graphs are hard.
//
// Variable (v - 1) * COLOURS + c says that vertex v (1..VERTICES) has colour
// c (1..COLOURS).  Per vertex: no two colours (one binary clause per pair),
// then at least one colour; then per edge and colour a binary clause that
// forbids both ends that colour.  The edges come in a random order, each
// with its ends in a random order.  With --model the hidden colouring is
// written instead, as a solver's answer.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "generate.h"

namespace {

const char* const usage = "gen_colour VERTICES COLOURS EDGES SEED [--model]";

// `count` distinct numbers of [0, range), each set of them equally likely
// (Floyd's sampling), in the order they were chosen.
std::vector<long long> distinct(Rng& rng, long long range, long long count) {
  std::set<long long> seen;
  std::vector<long long> chosen;
  for (long long j = range - count; j < range; j++) {
    long long t = (long long)rng.below(j + 1);
    if (seen.count(t)) t = j;
    seen.insert(t);
    chosen.push_back(t);
  }
  return chosen;
}

}  // namespace

int main(int argc, char** argv) {
  GenArgs args;
  if (!parse_args(argc, argv, 4, usage, &args)) return 2;
  long long n, k, m, seed;
  if (!parse_number(args.positional[0], 1, 1000000, &n) ||
      !parse_number(args.positional[1], 1, 100, &k) ||
      !parse_number(args.positional[2], 0, 100000000, &m) ||
      !parse_number(args.positional[3], 0, 4294967295LL, &seed) || n * k > 4000009) {
    fprintf(stderr, "usage: %s  (COLOURS at most 100, VERTICES * COLOURS at most 4000009)\n", usage);
    return 2;
  }
  Rng rng((uint64_t)seed);

  // The hidden colouring: a random order of the vertices dealt round.
  std::vector<int> order(n);
  for (int v = 0; v < n; v++) order[v] = v;
  rng.shuffle(order);
  std::vector<int> colour(n);
  std::vector<std::vector<int>> members(k);
  for (int i = 0; i < n; i++) {
    colour[order[i]] = (int)(i % k);
    members[i % k].push_back(order[i]);
  }

  // The pairs of classes in a random order; the first m % pairs get one
  // edge more than the others.
  std::vector<std::pair<int, int>> pairs;
  for (int a = 0; a < k; a++)
    for (int b = a + 1; b < k; b++) pairs.emplace_back(a, b);
  rng.shuffle(pairs);
  long long npairs = (long long)pairs.size();
  if (m > 0 && npairs == 0) {
    fprintf(stderr, "gen_colour: one colour admits no edge\n");
    return 2;
  }
  std::vector<std::pair<int, int>> edges;
  for (long long p = 0; p < npairs; p++) {
    const std::vector<int>& x = members[pairs[p].first];
    const std::vector<int>& y = members[pairs[p].second];
    long long want = m / npairs + (p < m % npairs);
    long long room = (long long)x.size() * (long long)y.size();
    if (want > room) {
      fprintf(stderr, "gen_colour: %lld edges do not fit between %d colour classes of %lld vertices\n",
              m, (int)k, n);
      return 2;
    }
    for (long long e : distinct(rng, room, want)) {
      int u = x[e / y.size()], w = y[e % y.size()];
      if (rng.coin()) std::swap(u, w);
      edges.emplace_back(u, w);
    }
  }
  rng.shuffle(edges);

  Formula f;
  for (int v = 0; v < n; v++)
    for (int c = 0; c < k; c++) f.add_var(colour[v] == c);
  auto var = [k](int v, int c) { return (int)(v * k + c + 1); };
  std::vector<int> some(k);
  for (int v = 0; v < n; v++) {
    for (int c = 0; c < k; c++)
      for (int d = c + 1; d < k; d++) f.add_clause({-var(v, c), -var(v, d)});
    for (int c = 0; c < k; c++) some[c] = var(v, c);
    f.add_clause(some);
  }
  for (const std::pair<int, int>& e : edges)
    for (int c = 0; c < k; c++) f.add_clause({-var(e.first, c), -var(e.second, c)});

  return finish("gen_colour", f,
                {"flat graph colouring: " + std::to_string(n) + " vertices, " +
                     std::to_string(m) + " edges, " + std::to_string(k) +
                     " colours, hidden colouring, seed " + std::to_string(seed)},
                args.model);
}
