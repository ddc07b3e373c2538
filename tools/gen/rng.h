#pragma once
// The generators' only source of randomness: seeded, so every run draws the same numbers.
#include <cstdint>
#include <string_view>

namespace tarvok::gen {

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  // Seeds from a name, so that each asset has its own stream and adding one leaves the others alone.
  explicit Rng(std::string_view name) : state_(hash(name)) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
  float range(float lo, float hi) { return lo + float(uniform()) * (hi - lo); }
  // Integer in [lo, hi).
  int below(int lo, int hi) { return hi <= lo ? lo : lo + int(next() % uint64_t(hi - lo)); }
  bool chance(double p) { return uniform() < p; }

  static uint64_t hash(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (char c : s) h = (h ^ uint8_t(c)) * 1099511628211ull;
    return h;
  }

 private:
  uint64_t state_;
};

}  // namespace tarvok::gen
