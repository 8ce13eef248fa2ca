// Reference pages of the two-copy bad-block table, written from the table's
// format rather than from the scheme: a header page and a block-map page,
// each with its 16-bit code per 256 bytes in the spare area. Shared by the
// tests of the skip scheme and of its partition variant.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/schemes/SchemeHarness.h"

namespace twocopy {

using Bytes = std::vector<uint8_t>;

// 4096 blocks of 2048 + 64 bytes on an 8-bit bus.
inline harness::Geometry BytePages() {
  harness::Geometry g;
  g.mainWords = 2048;
  g.spareWords = 64;
  g.width = 8;
  g.imageBlocks = 2;
  return g;
}

// The table code bit by bit: i = 8 x byte + bit over all 1 bits; bits 0-10
// the XOR of i, bit 12 CP0, bit 13 CP2, bit 15 the parity of the 1 bits
// whose i has an even number of ones in bits 2 to 10.
inline uint16_t ReferenceCode(const uint8_t* d) {
  uint32_t x = 0, cp0 = 0, cp2 = 0, even = 0;
  for (uint32_t byte = 0; byte < 256; ++byte) {
    for (uint32_t bit = 0; bit < 8; ++bit) {
      if (((d[byte] >> bit) & 1u) == 0) continue;
      const uint32_t i = 8 * byte + bit;
      x ^= i;
      cp0 ^= (bit & 1u) == 0;
      cp2 ^= (bit & 2u) == 0;
      even ^= __builtin_popcount(i & 0x7FCu) % 2 == 0;
    }
  }
  return static_cast<uint16_t>((x & 0x7FFu) | cp0 << 12 | cp2 << 13 | even << 15);
}

inline void AddCodes(Bytes& page, uint32_t mainBytes) {
  for (uint32_t m = 0; m < 8; ++m) {
    const uint16_t c = ReferenceCode(page.data() + 256 * m);
    page[mainBytes + 2 * m] = static_cast<uint8_t>(c & 0xFF);
    page[mainBytes + 2 * m + 1] = static_cast<uint8_t>(c >> 8);
  }
}

inline Bytes HeaderPage(int copy, uint32_t count, const harness::Geometry& g) {
  Bytes p(g.PageBytes(), 0xFF);
  for (int i = 0; i < 31; ++i) p[i] = 0;
  p[0] = 0x42, p[1] = 0x42, p[2] = 0x54;
  p[8] = static_cast<uint8_t>(copy);
  p[13] = 2;
  for (int i = 0; i < 4; ++i) p[16 + i] = static_cast<uint8_t>(count >> (8 * i));
  AddCodes(p, g.mainWords);
  return p;
}

inline Bytes MapPage(const std::vector<uint32_t>& bad, const harness::Geometry& g) {
  Bytes p(g.PageBytes(), 0xFF);
  for (uint32_t b : bad) p[b / 4] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
  AddCodes(p, g.mainWords);
  return p;
}

}  // namespace twocopy
