#include "ecc/RsM10Bbt.h"

#include "ecc/RsLfsr.h"

namespace {
constexpr RsLfsr kCode(10, 0x409, 1, 8);
}  // namespace

void RsM10Bbt::Divide(const uint16_t* sym, int n, uint16_t* reg) {
  kCode.Divide(sym, static_cast<size_t>(n), reg);
}

uint16_t RsM10Bbt::Generator(int k) {
  return kCode.Generator(k);
}

void RsM10Bbt::Parity(const uint8_t* data, uint16_t* P) {
  uint16_t sym[kMessageBytes];
  for (int j = 0; j < kMessageBytes; ++j) sym[j] = data[j];
  uint16_t reg[kRoots];
  Divide(sym, kMessageBytes, reg);
  for (int k = 0; k < kRoots; ++k) P[k] = reg[kRoots - 1 - k];
}

void RsM10Bbt::Encode(const uint8_t* data, uint8_t* out) {
  uint16_t P[kRoots];
  Parity(data, P);
  uint32_t acc = 0;
  int bits = 0, o = 0;
  for (int k = 0; k < kRoots; ++k) {
    acc |= uint32_t{P[k]} << bits;
    for (bits += 10; bits >= 8; bits -= 8, acc >>= 8) out[o++] = static_cast<uint8_t>(acc);
  }
}
