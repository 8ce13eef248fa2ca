// The on-chip code on its own: every pattern of up to 4 bit errors in the
// codeword (data or parity) is corrected, wider patterns are reported.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "sim/nand/NandEcc.h"

namespace sim {
namespace {

constexpr int kCodeBits = NandEcc::kDataBytes * 8 + NandEcc::kParityBits;

// Flips bit `pos` of the codeword: data bits first, then the 52 parity bits
// (the high bits of the stored 64-bit parity).
void FlipCodeBit(uint8_t* data, uint64_t* parity, int pos) {
  if (pos < NandEcc::kDataBytes * 8)
    data[pos / 8] ^= static_cast<uint8_t>(0x80 >> (pos % 8));
  else
    *parity ^= uint64_t{1} << (63 - (pos - NandEcc::kDataBytes * 8));
}

TEST(NandEcc, ErasedStepIsAValidCodeword) {
  uint8_t data[NandEcc::kDataBytes];
  std::memset(data, 0xFF, sizeof data);
  EXPECT_EQ(NandEcc::Instance().Encode(data), ~uint64_t{0});
  int bits = -1;
  EXPECT_EQ(NandEcc::Instance().Decode(data, ~uint64_t{0}, &bits), NandEcc::Result::kClean);
  EXPECT_EQ(bits, 0);
}

TEST(NandEcc, CorrectsUpToFourAndDetectsMore) {
  const NandEcc& ecc = NandEcc::Instance();
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    uint8_t orig[NandEcc::kDataBytes];
    for (auto& b : orig) b = static_cast<uint8_t>(rng());
    const uint64_t parity = ecc.Encode(orig);
    const int nerr = 1 + static_cast<int>(seed % 6);  // 1..6 errors
    std::set<int> pos;
    while (static_cast<int>(pos.size()) < nerr) pos.insert(static_cast<int>(rng() % kCodeBits));
    uint8_t data[NandEcc::kDataBytes];
    std::memcpy(data, orig, sizeof data);
    uint64_t p = parity;
    for (int e : pos) FlipCodeBit(data, &p, e);
    int bits = 0;
    const NandEcc::Result r = ecc.Decode(data, p, &bits);
    if (nerr <= NandEcc::kT) {
      ASSERT_EQ(r, NandEcc::Result::kCorrected) << "seed " << seed << " errors " << nerr;
      EXPECT_EQ(bits, nerr) << "seed " << seed;
      EXPECT_EQ(0, std::memcmp(data, orig, sizeof data)) << "seed " << seed;
    } else {
      EXPECT_EQ(r, NandEcc::Result::kUncorrectable) << "seed " << seed << " errors " << nerr;
    }
  }
}

}  // namespace
}  // namespace sim
