#include "planted.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "generate.h"

namespace {

void validate(const PlantedOptions& o) {
  if (o.vars < 0 || o.clauses < 0 || o.units < 0 || o.chains < 0 || o.repeats < 0)
    throw std::invalid_argument("planted: counts must not be negative");
  if (o.k < 1) throw std::invalid_argument("planted: k must be at least 1");
  if (o.clauses > 0 && o.k > o.vars)
    throw std::invalid_argument("planted: k exceeds the number of variables");
  if ((o.units > 0 || o.chains > 0) && o.vars < 1)
    throw std::invalid_argument("planted: units and chains need variables");
}

// The hidden assignment is always the first thing drawn from the sequence,
// so planted_model can reproduce it without generating the clauses.
std::vector<char> draw_model(Rng& rng, int vars) {
  std::vector<char> model(vars + 1, 0);
  for (int v = 1; v <= vars; v++) model[v] = rng.coin();
  return model;
}

// The literal of variable v that the hidden assignment makes true.
int agreeing(const std::vector<char>& model, int v) {
  return model[v] ? v : -v;
}

// Units and chains, in the order they will appear relative to each other.
// A chain keeps its clauses in order: the unit, then the links.
std::vector<std::vector<int>> draw_extras(Rng& rng, const PlantedOptions& o,
                                          const std::vector<char>& model) {
  std::vector<std::vector<int>> extras;
  for (int i = 0; i < o.units; i++) {
    int v = 1 + (int)rng.below(o.vars);
    extras.push_back({agreeing(model, v)});
  }
  std::vector<int> chain;
  for (int i = 0; i < o.chains; i++) {
    int links = 2 + (int)rng.below(4);
    if (links > o.vars - 1) links = o.vars - 1;
    // links + 1 distinct variables
    chain.clear();
    while ((int)chain.size() < links + 1) {
      int v = 1 + (int)rng.below(o.vars);
      bool seen = false;
      for (int w : chain) seen |= (w == v);
      if (!seen) chain.push_back(v);
    }
    extras.push_back({agreeing(model, chain[0])});
    for (int j = 0; j + 1 < (int)chain.size(); j++)
      extras.push_back(
          {-agreeing(model, chain[j]), agreeing(model, chain[j + 1])});
  }
  return extras;
}

// Buffered output into either a stream or a string.
class Out {
 public:
  explicit Out(FILE* f) : file_(f) {}
  explicit Out(std::string* s) : text_(s) {}
  ~Out() { flush(); }

  void put(const char* s) {
    size_t n = strlen(s);
    room(n);
    memcpy(buf_ + len_, s, n);
    len_ += n;
  }
  void put(long long v) {
    room(24);
    char tmp[24];
    int n = 0;
    unsigned long long u = v < 0 ? 0ULL - (unsigned long long)v : v;
    do {
      tmp[n++] = char('0' + u % 10);
      u /= 10;
    } while (u);
    if (v < 0) buf_[len_++] = '-';
    while (n) buf_[len_++] = tmp[--n];
  }
  void clause(const int* lits, int n) {
    for (int i = 0; i < n; i++) {
      put((long long)lits[i]);
      buf_[len_++] = ' ';  // put() left room for it
    }
    put("0\n");
  }
  bool flush() {
    if (len_ == 0) return ok_;
    if (file_) {
      if (fwrite(buf_, 1, len_, file_) != len_) ok_ = false;
    } else {
      text_->append(buf_, len_);
    }
    len_ = 0;
    return ok_;
  }

 private:
  void room(size_t n) {
    if (len_ + n + 1 > sizeof buf_) flush();
  }
  FILE* file_ = nullptr;
  std::string* text_ = nullptr;
  char buf_[1 << 16];
  size_t len_ = 0;
  bool ok_ = true;
};

bool generate(const PlantedOptions& o, Out& out) {
  validate(o);
  Rng rng(o.seed);
  std::vector<char> model = draw_model(rng, o.vars);
  std::vector<std::vector<int>> extras = draw_extras(rng, o, model);

  out.put("p cnf ");
  out.put((long long)o.vars);
  out.put(" ");
  out.put(o.clauses + (long long)extras.size());
  out.put("\n");

  std::vector<int> lits(o.k + 1);
  long long base_left = o.clauses;
  long long drawn = 0;  // random clauses so far
  size_t next_extra = 0;
  while (base_left > 0 || next_extra < extras.size()) {
    // Each remaining clause is equally likely to come next, which spreads
    // the extras uniformly over the file and keeps each chain in order.
    uint64_t extras_left = extras.size() - next_extra;
    if (rng.below((uint64_t)base_left + extras_left) < extras_left) {
      const std::vector<int>& c = extras[next_extra++];
      out.clause(c.data(), (int)c.size());
      continue;
    }
    base_left--;
    bool satisfied;
    do {
      satisfied = false;
      for (int i = 0; i < o.k; i++) {
        int v;
        bool fresh;
        do {
          v = 1 + (int)rng.below(o.vars);
          fresh = true;
          for (int j = 0; j < i; j++) fresh &= (lits[j] != v && lits[j] != -v);
        } while (!fresh);
        bool positive = rng.coin();
        lits[i] = positive ? v : -v;
        satisfied |= (positive == (model[v] != 0));
      }
    } while (!satisfied);
    int length = o.k;
    if (o.repeats > 0 && drawn % o.repeats == 0) lits[length++] = lits[drawn % o.k];
    drawn++;
    out.clause(lits.data(), length);
  }
  return out.flush();
}

}  // namespace

std::string planted_cnf(const PlantedOptions& options) {
  std::string text;
  {
    Out out(&text);
    generate(options, out);
  }
  return text;
}

bool write_planted(const PlantedOptions& options, FILE* out) {
  Out sink(out);
  return generate(options, sink);
}

std::vector<char> planted_model(const PlantedOptions& options) {
  validate(options);
  Rng rng(options.seed);
  return draw_model(rng, options.vars);
}
