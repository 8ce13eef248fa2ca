#include "ecc/BchM14.h"

#include <array>

#include "ecc/BchGenerator.h"
#include "ecc/BchSlicing.h"

namespace {

constexpr int kR = 56;
constexpr BchGenerator::Poly kGen = BchGenerator::Generator(14, 0x5803, 4);
static_assert(kGen.degree == kR && BchGenerator::LowBits(kGen, kR) == 0xB98B3A06375B75ull,
              "BchM14 generator");

// The register sits in the top 56 bits of a 64-bit word (x^55 in bit 63).
constexpr BchSlicing::Tables kTables = BchSlicing::MsbTables(BchGenerator::LowBits(kGen, kR) << 8);

}  // namespace

int nand_calculate_ecc_BRCM_bch(const uint8_t* data, uint8_t* parity, int m, int /*n*/, int /*k*/, int t,
                                int messageBytes, int parityBytes) {
  if (m != 14 || t != 4) return -1;
  const uint64_t r =
      messageBytes > 0 ? BchSlicing::MsbUpdate(kTables, 0, data, static_cast<size_t>(messageBytes)) : 0;
  for (int i = 0; i < parityBytes; ++i) parity[i] = i < 7 ? static_cast<uint8_t>(r >> (56 - 8 * i)) : 0;
  return 0;
}
