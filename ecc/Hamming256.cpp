#include "ecc/Hamming256.h"

#include "ecc/LineColumnParity.h"

namespace {

constexpr size_t kHalf = 256;
constexpr int kIndexBits = 8;

void Pack(const LineColumnParity& p, uint8_t* b0, uint8_t* b1, uint8_t* b2) {
  uint32_t hi = 0, lo = 0;
  for (int n = 15; n >= 8; --n) hi = (hi << 1) | p.LP(n);
  for (int n = 7; n >= 0; --n) lo = (lo << 1) | p.LP(n);
  const uint32_t col = PackBits({p.CP(5), p.CP(4), p.CP(3), p.CP(2), p.CP(1), p.CP(0)});
  *b0 = static_cast<uint8_t>(~hi);
  *b1 = static_cast<uint8_t>(~lo);
  *b2 = static_cast<uint8_t>((~col << 2) | 0x03u);
}

// Exchanging the bytes of every pair moves byte 2i to 2i+1 and back: only
// index bit 0 of each byte changes, so the odd-index accumulator changes by
// bit 0 once per odd-parity byte, i.e. by P.
void PackPairSwapped(const uint8_t* data, uint8_t* ecc) {
  LineColumnParity p = LineColumnParity::Of(data, kHalf, kIndexBits);
  p.odd ^= p.Parity();
  p.even ^= p.Parity();
  Pack(p, ecc, ecc + 1, ecc + 2);
}

}  // namespace

void Compute256(const uint8_t* data, uint8_t* ecc) {
  Pack(LineColumnParity::Of(data, kHalf, kIndexBits), ecc, ecc + 1, ecc + 2);
}

void SmartMediaEcc21(const uint8_t* data, uint8_t* ecc1, uint8_t* ecc2, uint8_t* ecc3) {
  Pack(LineColumnParity::Of(data, kHalf, kIndexBits), ecc1, ecc2, ecc3);
}

void ECC_Monahans_2_3BByte(const uint8_t* data, uint8_t* ecc) {
  PackPairSwapped(data, ecc);
  PackPairSwapped(data + kHalf, ecc + 3);
}
