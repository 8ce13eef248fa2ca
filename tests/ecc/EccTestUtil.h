// Shared helpers of the codec tests: seeded random buffers and a small
// GF(2^m) for syndrome checks, written from the field definition only.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace ecctest {

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// GF(2^m) by its primitive polynomial (bit k = coefficient of x^k), alpha = x.
class Field {
 public:
  Field(int m, uint32_t prim) : m_(m), order_((1u << m) - 1u), exp_(2 * order_), log_(order_ + 1) {
    uint32_t v = 1;
    for (uint32_t i = 0; i < order_; ++i) {
      exp_[i] = exp_[i + order_] = v;
      log_[v] = i;
      v <<= 1;
      if (v >> m) v ^= prim;
    }
  }
  uint32_t Mul(uint32_t a, uint32_t b) const { return (a && b) ? exp_[log_[a] + log_[b]] : 0; }
  uint32_t Alpha(uint32_t e) const { return exp_[e % order_]; }
  uint32_t Log(uint32_t v) const { return log_[v]; }
  uint32_t Order() const { return order_; }

  // c(alpha^j) for a polynomial given highest coefficient first (GF(2^m)
  // symbols, or bits for a binary code).
  uint32_t Eval(const std::vector<uint32_t>& highFirst, uint32_t j) const {
    const uint32_t x = Alpha(j);
    uint32_t s = 0;
    for (uint32_t c : highFirst) s = Mul(s, x) ^ c;
    return s;
  }

 private:
  int m_;
  uint32_t order_;
  std::vector<uint32_t> exp_, log_;
};

}  // namespace ecctest
