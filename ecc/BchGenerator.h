// Generator polynomials of narrow-sense binary BCH codes, computed at compile
// time: g(x) is the least common multiple of the minimal polynomials of
// alpha^1 .. alpha^(2t) in GF(2^m), alpha a root of the primitive polynomial
// (bit k = coefficient of x^k). The BCH families check their built-in
// generators against it and derive their tables from it.
#pragma once

#include <array>
#include <cstdint>

class BchGenerator {
 public:
  static constexpr int kMaxDegree = 256;
  struct Poly {
    int degree = 0;
    std::array<uint8_t, kMaxDegree + 1> c{};  // c[k]: coefficient of x^k (0 or 1)
  };

  static constexpr uint32_t GfMul(uint32_t a, uint32_t b, int m, uint32_t prim) {
    uint32_t r = 0;
    for (; b; b >>= 1) {
      if (b & 1u) r ^= a;
      a <<= 1;
      if (a >> m) a ^= prim;
    }
    return r;
  }

  static constexpr uint32_t AlphaPow(uint32_t e, int m, uint32_t prim) {
    uint32_t r = 1, base = 2;
    for (; e; e >>= 1) {
      if (e & 1u) r = GfMul(r, base, m, prim);
      base = GfMul(base, base, m, prim);
    }
    return r;
  }

  static constexpr Poly Generator(int m, uint32_t prim, int t) {
    const uint32_t order = (1u << m) - 1u;
    Poly g;
    g.c[0] = 1;
    std::array<bool, 2 * 64 + 1> covered{};
    for (int i = 1; i <= 2 * t; ++i) {
      if (covered[i]) continue;
      // Minimal polynomial of alpha^i: the product of (x + alpha^e) over the
      // cyclotomic coset of i; its coefficients end up in GF(2).
      std::array<uint32_t, 32> mp{};
      mp[0] = 1;
      int mdeg = 0;
      uint32_t e = static_cast<uint32_t>(i);
      do {
        if (e <= static_cast<uint32_t>(2 * t)) covered[e] = true;
        const uint32_t root = AlphaPow(e, m, prim);
        for (int k = mdeg + 1; k > 0; --k) mp[k] = mp[k - 1] ^ GfMul(mp[k], root, m, prim);
        mp[0] = GfMul(mp[0], root, m, prim);
        ++mdeg;
        e = (e * 2u) % order;
      } while (e != static_cast<uint32_t>(i));
      Poly prod;
      for (int a = 0; a <= g.degree; ++a)
        if (g.c[a])
          for (int b = 0; b <= mdeg; ++b) prod.c[a + b] ^= static_cast<uint8_t>(mp[b] & 1u);
      prod.degree = g.degree + mdeg;
      g = prod;
    }
    return g;
  }

  // The low `bits` coefficients of g as a number, bit k = x^k (bits <= 64).
  static constexpr uint64_t LowBits(const Poly& g, int bits) {
    uint64_t v = 0;
    for (int k = bits - 1; k >= 0; --k) v = (v << 1) | g.c[k];
    return v;
  }
};
