#include "ecc/BchM15.h"

#include <array>

#include "ecc/Monahans_BCH.h"

namespace {

constexpr int kMessageBytes = 2080;
constexpr int kParityBytes = 30;
constexpr int kWords = 4;  // the 240-bit register in four 64-bit words

// The code object and, derived from its generator, a byte table for a
// reflected 240-bit register: register bit k (word k / 64, bit k % 64) holds
// the coefficient of x^(239 - k), so message bits enter at bit 0, least
// significant bit of each byte first, as the code reads them.
struct BootRomCode {
  BCH bch;
  std::array<std::array<uint64_t, kWords>, 256> table{};

  BootRomCode() {
    std::array<uint64_t, kWords> rev{};
    const int* g = bch.generator();
    for (int k = 0; k < BCH::kParityBits; ++k)
      if (g[BCH::kParityBits - 1 - k]) rev[k / 64] |= uint64_t{1} << (k % 64);
    for (uint32_t v = 0; v < 256; ++v) {
      std::array<uint64_t, kWords> r{v, 0, 0, 0};
      for (int step = 0; step < 8; ++step) {
        const bool fb = r[0] & 1u;
        for (int w = 0; w < kWords - 1; ++w) r[w] = (r[w] >> 1) | (r[w + 1] << 63);
        r[kWords - 1] >>= 1;
        if (fb)
          for (int w = 0; w < kWords; ++w) r[w] ^= rev[w];
      }
      table[v] = r;
    }
  }
};

const BootRomCode& Code() {
  static const BootRomCode code;
  return code;
}

}  // namespace

void CalBootRomEcc(const uint8_t* data, uint8_t* ecc) {
  const auto& t = Code().table;
  uint64_t r0 = 0, r1 = 0, r2 = 0, r3 = 0;
  for (int i = 0; i < kMessageBytes; ++i) {
    const auto& row = t[(r0 ^ data[i]) & 0xFFu];
    r0 = ((r0 >> 8) | (r1 << 56)) ^ row[0];
    r1 = ((r1 >> 8) | (r2 << 56)) ^ row[1];
    r2 = ((r2 >> 8) | (r3 << 56)) ^ row[2];
    r3 = (r3 >> 8) ^ row[3];
  }
  const uint64_t reg[kWords] = {r0, r1, r2, r3};
  // Byte i holds register bits 232 - 8i .. 239 - 8i, i.e. x^(8i) in bit 7.
  for (int i = 0; i < kParityBytes; ++i) {
    const int bit = 232 - 8 * i;
    ecc[i] = static_cast<uint8_t>(reg[bit / 64] >> (bit % 64));
  }
}
