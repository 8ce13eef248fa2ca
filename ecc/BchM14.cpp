#include "ecc/BchM14.h"

#include <array>

#include "ecc/BchGenerator.h"

namespace {

constexpr int kR = 56;
constexpr BchGenerator::Poly kGen = BchGenerator::Generator(14, 0x5803, 4);
static_assert(kGen.degree == kR && BchGenerator::LowBits(kGen, kR) == 0xB98B3A06375B75ull,
              "BchM14 generator");

// The register sits in the top 56 bits of a 64-bit word (x^55 in bit 63).
constexpr std::array<uint64_t, 256> MakeTable() {
  std::array<uint64_t, 256> t{};
  const uint64_t g = BchGenerator::LowBits(kGen, kR) << 8;
  for (uint64_t v = 0; v < 256; ++v) {
    uint64_t r = v << 56;
    for (int k = 0; k < 8; ++k) r = (r >> 63) ? (r << 1) ^ g : r << 1;
    t[v] = r;
  }
  return t;
}
constexpr std::array<uint64_t, 256> kTable = MakeTable();

}  // namespace

int nand_calculate_ecc_BRCM_bch(const uint8_t* data, uint8_t* parity, int m, int /*n*/, int /*k*/, int t,
                                int messageBytes, int parityBytes) {
  if (m != 14 || t != 4) return -1;
  uint64_t r = 0;
  for (int i = 0; i < messageBytes; ++i) r = (r << 8) ^ kTable[(r >> 56) ^ data[i]];
  for (int i = 0; i < parityBytes; ++i) parity[i] = i < 7 ? static_cast<uint8_t>(r >> (56 - 8 * i)) : 0;
  return 0;
}
