// Helpers that several schemes share: the byte-pair exchange and the chunk
// parity of the training scheme, read against their plain definitions.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/ByteOrder.h"
#include "schemes/replace/BBMgr_MTK_WSP.h"

namespace {

TEST(SharedCodes, BytePairsExchangedAndAnOddLastByteKept) {
  for (size_t n : {0u, 1u, 2u, 7u, 8u}) {
    std::vector<uint8_t> b(n), want(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x10 + i);
    for (size_t i = 0; i < n; ++i) want[i] = (i + 1 < n || i % 2 == 1) ? b[i ^ 1u] : b[i];
    plat::SwapBytePairs(b.data(), n);
    EXPECT_EQ(b, want) << n;
  }
}

// Parity of the chunk's bit positions p (8 x byte + bit) with (p & n) != 0
// equal to set.
uint32_t RefParity(const std::vector<uint8_t>& chunk, uint32_t n, bool set) {
  uint32_t x = 0;
  for (uint32_t p = 0; p < 2048; ++p)
    if (((p & n) != 0) == set) x ^= (chunk[p / 8] >> (p % 8)) & 1u;
  return x;
}

TEST(SharedCodes, ChunkParityOfEverySingleBitAndOfNone) {
  std::mt19937 rng(7);
  for (int round = 0; round < 4; ++round) {
    std::vector<uint8_t> chunk(256);
    for (uint8_t& c : chunk) c = static_cast<uint8_t>(rng());
    if (round < 2) chunk.assign(256, 0);
    if (round == 1) chunk[173] = 0x20;  // one bit
    for (uint32_t n : {0u, 1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u, 256u, 512u, 1024u, 2048u}) {
      EXPECT_EQ(BBMgr_MTK_WSP::calculate_ecc1(chunk.data(), n), RefParity(chunk, n, true))
          << round << " " << n;
      EXPECT_EQ(BBMgr_MTK_WSP::calculate_ecc2(chunk.data(), n), RefParity(chunk, n, false))
          << round << " " << n;
    }
  }
}

}  // namespace
