// gen_factor: factoring a planted product of two primes.
//
//   gen_factor PBITS QBITS SEED [--model]
//
// Two primes are drawn, p of PBITS bits and q of QBITS bits (highest bit
// set), and N = p * q.  The formula is an array multiplier of a PBITS-bit
// number a and a QBITS-bit number b whose product is fixed to N, with a > 1
// and b > 1: its models are the ways of writing N as such a product, so it
// is satisfiable by construction (a = p, b = q).
//
// Variables 1..PBITS are the bits of a, lowest first, then QBITS for b; the
// gates follow in the order they are built.  The partial products a_i AND
// b_j are summed row by row with ripple-carry adders (half adders where a
// column has two inputs, full adders where it has three), every gate in its
// Tseitin clauses: AND 3, XOR 4, majority 6, three-input XOR 8.  A unit
// clause per column of the product sets it to N's bit; a clause over a's
// bits above the lowest keeps a > 1, and one for b.  With --model the
// planted factors and the values of every gate are written instead, as a
// solver's answer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "generate.h"

namespace {

const char* const usage = "gen_factor PBITS QBITS SEED [--model]";

uint64_t mul_mod(uint64_t a, uint64_t b, uint64_t m) {
  return (uint64_t)((unsigned __int128)a * b % m);
}

uint64_t pow_mod(uint64_t a, uint64_t e, uint64_t m) {
  uint64_t r = 1 % m;
  for (a %= m; e; e >>= 1, a = mul_mod(a, a, m))
    if (e & 1) r = mul_mod(r, a, m);
  return r;
}

// Miller-Rabin with the first twelve primes as bases: exact below 2^64.
bool is_prime(uint64_t n) {
  static const uint64_t bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  if (n < 2) return false;
  for (uint64_t p : bases)
    if (n % p == 0) return n == p;
  uint64_t d = n - 1;
  int twos = 0;
  for (; d % 2 == 0; d /= 2) twos++;
  for (uint64_t a : bases) {
    uint64_t x = pow_mod(a, d, n);
    if (x == 1 || x == n - 1) continue;
    bool composite = true;
    for (int i = 1; i < twos && composite; i++) {
      x = mul_mod(x, x, n);
      composite = x != n - 1;
    }
    if (composite) return false;
  }
  return true;
}

// A uniformly random prime of exactly `bits` bits (2 <= bits <= 31).
uint64_t random_prime(Rng& rng, int bits) {
  uint64_t top = 1ULL << (bits - 1);
  for (;;) {
    uint64_t x = top | rng.below(top);
    if (is_prime(x)) return x;
  }
}

// Gates over the formula's variables; a bit is a literal, or 0 for the
// constant false.  Each gate's output gets its value from its inputs', so
// the formula's planted assignment follows the planted factors.
struct Circuit {
  Formula f;

  int gate_and(int x, int y) {
    int z = f.add_var(f.value(x) && f.value(y));
    f.add_clause({-z, x});
    f.add_clause({-z, y});
    f.add_clause({z, -x, -y});
    return z;
  }
  int gate_xor(int x, int y) {
    int z = f.add_var(f.value(x) != f.value(y));
    f.add_clause({-z, x, y});
    f.add_clause({-z, -x, -y});
    f.add_clause({z, -x, y});
    f.add_clause({z, x, -y});
    return z;
  }
  int gate_xor3(int x, int y, int w) {
    int z = f.add_var(f.value(x) ^ f.value(y) ^ f.value(w));
    // One clause per input pattern, forbidding the wrong output for it.
    for (int m = 0; m < 8; m++) {
      int sx = m & 1 ? x : -x, sy = m & 2 ? y : -y, sw = m & 4 ? w : -w;
      bool odd = ((m & 1) + (m >> 1 & 1) + (m >> 2 & 1)) & 1;
      f.add_clause({-sx, -sy, -sw, odd ? z : -z});
    }
    return z;
  }
  int gate_majority(int x, int y, int w) {
    int z = f.add_var(f.value(x) + f.value(y) + f.value(w) >= 2);
    const int in[3][2] = {{x, y}, {x, w}, {y, w}};
    for (const auto& p : in) {
      f.add_clause({-p[0], -p[1], z});
      f.add_clause({p[0], p[1], -z});
    }
    return z;
  }

  // The sum of two numbers given as bits, lowest first.
  std::vector<int> add(const std::vector<int>& x, const std::vector<int>& y) {
    size_t width = std::max(x.size(), y.size());
    std::vector<int> sum;
    int carry = 0;
    for (size_t i = 0; i < width; i++) {
      int in[3], count = 0;
      for (int b : {i < x.size() ? x[i] : 0, i < y.size() ? y[i] : 0, carry})
        if (b) in[count++] = b;
      if (count == 0) {
        sum.push_back(0), carry = 0;
      } else if (count == 1) {
        sum.push_back(in[0]), carry = 0;
      } else if (count == 2) {
        sum.push_back(gate_xor(in[0], in[1]));
        carry = gate_and(in[0], in[1]);
      } else {
        sum.push_back(gate_xor3(in[0], in[1], in[2]));
        carry = gate_majority(in[0], in[1], in[2]);
      }
    }
    if (carry) sum.push_back(carry);
    return sum;
  }
};

}  // namespace

int main(int argc, char** argv) {
  GenArgs args;
  if (!parse_args(argc, argv, 3, usage, &args)) return 2;
  long long pbits, qbits, seed;
  if (!parse_number(args.positional[0], 2, 31, &pbits) ||
      !parse_number(args.positional[1], 2, 31, &qbits) ||
      !parse_number(args.positional[2], 0, 4294967295LL, &seed)) {
    fprintf(stderr, "usage: %s  (2 <= PBITS, QBITS <= 31)\n", usage);
    return 2;
  }
  Rng rng((uint64_t)seed);
  uint64_t p = random_prime(rng, (int)pbits), q = random_prime(rng, (int)qbits);
  uint64_t n = p * q;

  Circuit c;
  std::vector<int> a, b;
  for (int i = 0; i < pbits; i++) a.push_back(c.f.add_var(p >> i & 1));
  for (int j = 0; j < qbits; j++) b.push_back(c.f.add_var(q >> j & 1));
  std::vector<int> product;
  for (int j = 0; j < qbits; j++) {
    std::vector<int> row(j, 0);  // shifted by j columns
    for (int i = 0; i < pbits; i++) row.push_back(c.gate_and(a[i], b[j]));
    product = c.add(product, row);
  }
  for (size_t i = 0; i < product.size(); i++) {
    bool bit = i < 64 && (n >> i & 1);
    if (product[i]) c.f.add_clause({bit ? product[i] : -product[i]});
  }
  c.f.add_clause(std::vector<int>(a.begin() + 1, a.end()));
  c.f.add_clause(std::vector<int>(b.begin() + 1, b.end()));

  return finish("gen_factor", c.f,
                {"factoring N = " + std::to_string(n) + " into factors of " +
                     std::to_string(pbits) + " and " + std::to_string(qbits) +
                     " bits, both above 1; seed " + std::to_string(seed)},
                args.model);
}
