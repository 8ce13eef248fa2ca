#include "ecc/RsM9.h"

#include "ecc/RsLfsr.h"

namespace {

constexpr uint32_t kPrim = 0x211;
constexpr RsLfsr kCode(9, kPrim, 1, 8);

constexpr std::array<int32_t, 512> MakeDec2Gf() {
  std::array<int32_t, 512> t{};
  uint32_t v = 1;
  for (int i = 0; i < 511; ++i) {
    t[i] = static_cast<int32_t>(v);
    v <<= 1;
    if (v & 0x200u) v ^= kPrim;
  }
  t[511] = 1;
  return t;
}

constexpr std::array<int32_t, 512> MakeGf2Dec() {
  const std::array<int32_t, 512> e = MakeDec2Gf();
  std::array<int32_t, 512> t{};
  for (int i = 1; i < 511; ++i) t[e[i]] = i;
  t[1] = 511;
  t[0] = 0;
  return t;
}

// Packs symbols of 9 bits, each least significant bit first, into a stream
// filled from bit 0 of out[0]; every byte is stored inverted.
void PackInverted(const uint16_t* sym, int n, uint8_t* out) {
  uint32_t acc = 0;
  int bits = 0, o = 0;
  for (int i = 0; i < n; ++i) {
    acc |= uint32_t{sym[i]} << bits;
    bits += 9;
    while (bits >= 8) {
      out[o++] = static_cast<uint8_t>(~acc);
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) out[o] = static_cast<uint8_t>(~acc);
}

}  // namespace

const std::array<int32_t, 512> dec2gf = MakeDec2Gf();
const std::array<int32_t, 512> gf2dec = MakeGf2Dec();

void RsM9::Symbols(const uint8_t* data, uint16_t* sym) {
  for (int s = 0; s < kSymbols; ++s) {
    const int bit = 9 * s;
    const int byte = bit >> 3;
    uint32_t v = static_cast<uint8_t>(~data[byte]);
    if (byte + 1 < kMessageBytes) v |= uint32_t{static_cast<uint8_t>(~data[byte + 1])} << 8;
    sym[s] = static_cast<uint16_t>((v >> (bit & 7)) & 0x1FFu);
  }
}

void RsM9::Divide(const uint16_t* sym, int n, uint16_t* reg) {
  kCode.Divide(sym, static_cast<size_t>(n), reg);
}

uint16_t RsM9::Generator(int k) {
  return kCode.Generator(k);
}

int calc_ecc(const uint8_t* data, uint8_t* out) {
  uint16_t sym[RsM9::kSymbols];
  RsM9::Symbols(data, sym);
  uint16_t reg[RsM9::kRoots];
  RsM9::Divide(sym, RsM9::kSymbols, reg);
  PackInverted(reg, RsM9::kRoots, out + 7);
  return 0;
}

void calc_spare(bool noCopy, int pairs, const int* parity, uint8_t* buf) {
  if (noCopy) return;
  if (pairs > 4) pairs = 4;
  if (pairs <= 0) return;
  uint16_t sym[RsM9::kRoots];
  for (int i = 0; i < 2 * pairs; ++i) sym[i] = static_cast<uint16_t>(parity[i] & 0x1FF);
  PackInverted(sym, 2 * pairs, buf + 519);
}
