// The division register of the Reed-Solomon encoders: systematic encoding
// over GF(2^m) (m <= 10) with up to eight parity symbols and the generator
// g(x) = (x - alpha^fcr)(x - alpha^(fcr+1))...(x - alpha^(fcr+nroots-1)),
// alpha = x.
//
// The registers are eight 16-bit lanes of a 128-bit pair, the highest
// remaining coefficient in the top lane, and a table holds f * g for every
// feedback value f: a symbol costs one lookup, one 128-bit shift and two
// XORs. Built at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ecc/BchGenerator.h"

class RsLfsr {
 public:
  static constexpr int kMaxRoots = 8;
  static constexpr int kMaxElements = 1024;

  constexpr RsLfsr(int m, uint32_t prim, int fcr, int nroots) : m_(m), prim_(prim), nroots_(nroots) {
    const uint32_t order = (1u << m) - 1u;
    // g(x), coefficient of x^k in gen_[k]; gen_[nroots] = 1.
    gen_[0] = 1;
    for (int i = 0; i < nroots; ++i) {
      const uint32_t root = BchGenerator::AlphaPow((static_cast<uint32_t>(fcr + i)) % order, m, prim);
      for (int k = i + 1; k > 0; --k)
        gen_[k] = static_cast<uint16_t>(gen_[k - 1] ^ BchGenerator::GfMul(gen_[k], root, m, prim));
      gen_[0] = static_cast<uint16_t>(BchGenerator::GfMul(gen_[0], root, m, prim));
    }
    for (uint32_t f = 0; f < (1u << m); ++f) {
      uint64_t hi = 0, lo = 0;
      for (int lane = 0; lane < nroots; ++lane) {
        const uint64_t v = BchGenerator::GfMul(f, gen_[nroots - 1 - lane], m, prim);
        if (lane < 4)
          hi |= v << (48 - 16 * lane);
        else
          lo |= v << (48 - 16 * (lane - 4));
      }
      rows_[f] = Row{hi, lo};
    }
  }

  // Divides n symbols, the first the highest power, from zero registers;
  // reg[0] receives the coefficient of x^(nroots-1), reg[nroots-1] that of
  // x^0.
  void Divide(const uint16_t* sym, size_t n, uint16_t* reg) const {
    const uint32_t mask = (1u << m_) - 1u;
    uint64_t hi = 0, lo = 0;
    for (size_t i = 0; i < n; ++i) {
      const Row& r = rows_[(static_cast<uint32_t>(hi >> 48) ^ sym[i]) & mask];
      hi = ((hi << 16) | (lo >> 48)) ^ r.hi;
      lo = (lo << 16) ^ r.lo;
    }
    for (int lane = 0; lane < nroots_; ++lane)
      reg[lane] = static_cast<uint16_t>(lane < 4 ? hi >> (48 - 16 * lane) : lo >> (48 - 16 * (lane - 4)));
  }

  // Coefficient of x^k of g, k = 0 .. nroots.
  constexpr uint16_t Generator(int k) const { return gen_[k]; }
  constexpr int Roots() const { return nroots_; }
  constexpr int FieldBits() const { return m_; }
  constexpr uint32_t Polynomial() const { return prim_; }

 private:
  struct Row {
    uint64_t hi = 0, lo = 0;
  };
  int m_;
  uint32_t prim_;
  int nroots_;
  std::array<uint16_t, kMaxRoots + 1> gen_{};
  std::array<Row, kMaxElements> rows_{};
};
