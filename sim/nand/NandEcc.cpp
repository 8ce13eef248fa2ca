/*
 * Computes and checks 52-bit BCH parity by polynomial division. The constructor fills the power
 * and log tables first, since Mul needs them, then derives the generator, the byte-wise division
 * table and the all-ones parity, each step resting on the ones before. Encode and Decode both
 * reduce a step through Remainder. Decode turns a non-zero remainder into syndromes, then an error
 * locator, then bit positions, and touches the data once the whole pattern has proved consistent.
 */
#include "sim/nand/NandEcc.h"

#include <cstring>

namespace sim {
namespace {
constexpr uint64_t kMask52 = (uint64_t{1} << NandEcc::kParityBits) - 1;
constexpr int kPrimPoly = 0x201B;  // x^13 + x^4 + x^3 + x + 1
constexpr int kCodeBits = NandEcc::kDataBytes * 8 + NandEcc::kParityBits;

// Carry-less product of two binary polynomials (the result fits 64 bits).
uint64_t ClMul(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  for (int i = 0; i < 64; ++i)
    if (b & (uint64_t{1} << i)) r ^= a << i;
  return r;
}
}  // namespace

const NandEcc& NandEcc::Instance() {
  static const NandEcc ecc;
  return ecc;
}

NandEcc::NandEcc() {
  int x = 1;
  for (int i = 0; i < kN; ++i) {
    exp_[i] = x;
    log_[x] = i;
    x <<= 1;
    if (x & (1 << kM)) x ^= kPrimPoly;
  }
  // The second copy of the powers lets Mul index with the sum of two logs, at most 8190 + 8190 =
  // 16380, without a modulo.
  for (int i = kN; i < 2 * kN + 2; ++i) exp_[i] = exp_[i - kN];
  log_[0] = 0;

  // Generator: product of the minimal polynomials of a^1, a^3, a^5, a^7.
  uint64_t g = 1;
  for (int i = 1; i <= 2 * kT - 1; i += 2) {
    int poly[kM + 1] = {1};
    int deg = 0;
    int k = i;
    // Exponents double modulo 8191, so for i = 1 they run 1, 2, 4 up to 4096 and return to 1 after
    // 13 factors, the most poly has room for.
    do {
      // poly *= (x + a^k)
      const int root = exp_[k];
      // Runs from the top down because poly[j - 1] must still hold its old value when poly[j] is
      // formed.
      for (int j = deg + 1; j >= 1; --j) poly[j] = poly[j - 1] ^ Mul(poly[j], root);
      poly[0] = Mul(poly[0], root);
      ++deg;
      k = (k * 2) % kN;
    } while (k != i);
    uint64_t m = 0;
    for (int j = 0; j <= deg; ++j)
      if (poly[j]) m |= uint64_t{1} << j;
    g = ClMul(g, m);
  }
  gen_ = g & kMask52;

  // table_[v] is what eight single-bit division steps leave of v: table_[1] equals gen_, as its
  // bit reaches the top at the eighth step.
  for (int v = 0; v < 256; ++v) {
    uint64_t r = uint64_t(v) << (kParityBits - 8);
    for (int b = 0; b < 8; ++b)
      r = (r & (uint64_t{1} << (kParityBits - 1))) ? ((r << 1) & kMask52) ^ gen_ : (r << 1) & kMask52;
    table_[v] = r;
  }
  uint8_t ones[kDataBytes];
  std::memset(ones, 0xFF, sizeof ones);
  ones_parity_ = Remainder(ones);
}

uint64_t NandEcc::Remainder(const uint8_t* data) const {
  uint64_t r = 0;
  for (int i = 0; i < kDataBytes; ++i) {
    const unsigned top = static_cast<unsigned>((r >> (kParityBits - 8)) ^ data[i]) & 0xFF;
    r = ((r << 8) & kMask52) ^ table_[top];
  }
  return r;
}

uint64_t NandEcc::Encode(const uint8_t* data) const {
  // All-ones data cancels against ones_parity_, and the inversion then gives 52 one bits.
  const uint64_t stored = ~(Remainder(data) ^ ones_parity_) & kMask52;
  return (stored << 12) | 0xFFF;
}

NandEcc::Result NandEcc::Decode(uint8_t* data, uint64_t stored, int* bits) const {
  *bits = 0;
  const uint64_t parity = (~(stored >> 12) & kMask52) ^ ones_parity_;
  const uint64_t rem = Remainder(data) ^ parity;
  if (rem == 0) return Result::kClean;

  // Syndromes S1..S8 of the received word equal those of its remainder.
  int s[2 * kT];
  for (int i = 0; i < 2 * kT; ++i) {
    int acc = 0;
    for (int k = 0; k < kParityBits; ++k)
      if (rem & (uint64_t{1} << k)) acc ^= exp_[((i + 1) * k) % kN];
    s[i] = acc;
  }

  // Berlekamp-Massey: error locator polynomial c of degree l.
  int c[2 * kT + 1] = {1};
  int b[2 * kT + 1] = {1};
  int l = 0, m = 1, bd = 1;
  for (int n = 0; n < 2 * kT; ++n) {
    int d = s[n];
    for (int i = 1; i <= l; ++i) d ^= Mul(c[i], s[n - i]);
    if (d == 0) {
      ++m;
      continue;
    }
    // Adding kN keeps the difference of logs from going negative.
    const int coef = exp_[(log_[d] + kN - log_[bd]) % kN];
    int t[2 * kT + 1];
    std::memcpy(t, c, sizeof t);
    for (int i = 0; i + m <= 2 * kT; ++i) c[i + m] ^= Mul(coef, b[i]);
    if (2 * l <= n) {
      l = n + 1 - l;
      std::memcpy(b, t, sizeof b);
      bd = d;
      m = 1;
    } else {
      ++m;
    }
  }
  if (l > kT) return Result::kUncorrectable;

  // Chien search over the shortened code's positions (degree 0..kCodeBits-1).
  int degs[kT];
  int found = 0;
  // A locator root past the 4180 positions in use goes uncounted, so found differs from l and the
  // step is uncorrectable.
  for (int deg = 0; deg < kCodeBits && found <= l; ++deg) {
    const int xinv = (kN - deg) % kN;  // log of a^-deg
    int v = c[0];
    for (int i = 1; i <= l; ++i)
      if (c[i]) v ^= exp_[(log_[c[i]] + i * xinv) % kN];
    if (v == 0) {
      if (found == kT) return Result::kUncorrectable;
      degs[found++] = deg;
    }
  }
  if (found != l) return Result::kUncorrectable;
  for (int i = 0; i < found; ++i) {
    if (degs[i] < kParityBits) continue;  // error in the parity itself
    // The highest degree is the first bit sent: degree 4179 is bit 80h of data[0], degree 52 is
    // bit 01h of data[515].
    const int pos = kCodeBits - 1 - degs[i];
    data[pos / 8] ^= static_cast<uint8_t>(0x80 >> (pos % 8));
  }
  *bits = found;
  return Result::kCorrected;
}

}  // namespace sim
