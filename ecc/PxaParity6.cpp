#include "ecc/PxaParity6.h"

#include <cstring>

#include "ecc/LineColumnParity.h"

namespace {

constexpr uint64_t kEvenBits = 0x5555555555555555ull;

// Bits 0, 2, .., 14 (or 1, 3, .., 15) of w as an 8-bit lane.
uint8_t Lane(uint32_t w) {
  uint32_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 1) | ((w >> (2 * k)) & 1u);
  return static_cast<uint8_t>(v);
}

LineColumnParity Code(uint32_t oddIndexXor, uint8_t column) {
  LineColumnParity p;
  p.column = column;
  p.odd = oddIndexXor & 0xFFu;
  p.even = p.odd ^ (XORTable[column] ? 0xFFu : 0u);
  return p;
}

uint8_t Interleave(const LineColumnParity& o, const LineColumnParity& e, std::initializer_list<int> codes) {
  // codes: LP n as n, CP n as 100 + n, a zero pair as -1.
  uint32_t v = 0;
  for (int c : codes) {
    uint32_t ob = 0, eb = 0;
    if (c >= 100) {
      ob = o.CP(c - 100);
      eb = e.CP(c - 100);
    } else if (c >= 0) {
      ob = o.LP(c);
      eb = e.LP(c);
    }
    v = (v << 2) | (ob << 1) | eb;
  }
  return static_cast<uint8_t>(v);
}

}  // namespace

void ECC_Monahans_6BYTE(const uint8_t* data, uint8_t* ecc, uint8_t wordType) {
  // The even word bits are the even bits of both bytes whichever byte is the
  // high one, so the lane parities (and with them the line parities) do not
  // depend on the word type; only the column lanes do.
  uint64_t colWord = 0;
  uint32_t evenIdx = 0, oddIdx = 0;
  for (uint32_t i = 0; i < 512; i += 8) {
    uint64_t w;
    std::memcpy(&w, data + i, 8);
    colWord ^= w;
    const uint32_t wordIndex = i / 2;
    evenIdx ^= wordIndex & (0u - static_cast<uint32_t>(__builtin_parityll(w & kEvenBits)));
    oddIdx ^= wordIndex & (0u - static_cast<uint32_t>(__builtin_parityll(w & ~kEvenBits)));
  }
  uint8_t z[8];
  std::memcpy(z, &colWord, 8);
  uint32_t first = 0, second = 0;  // XOR of bytes 2i and of bytes 2i+1
  for (uint32_t j = 0; j < 4; ++j) {
    const uint8_t pair = z[2 * j] ^ z[2 * j + 1];
    if (XORTable[pair & 0x55]) evenIdx ^= j;
    if (XORTable[pair & 0xAA]) oddIdx ^= j;
    first ^= z[2 * j];
    second ^= z[2 * j + 1];
  }
  const uint32_t word = (wordType == 1) ? (first | (second << 8)) : ((first << 8) | second);

  const LineColumnParity e = Code(evenIdx, Lane(word));
  const LineColumnParity o = Code(oddIdx, Lane(word >> 1));
  ecc[0] = Interleave(o, e, {0, 104, 102, 100});
  ecc[1] = Interleave(o, e, {8, 6, 4, 2});
  ecc[2] = Interleave(o, e, {101, 14, 12, 10});
  ecc[3] = Interleave(o, e, {3, 1, 105, 103});
  ecc[4] = Interleave(o, e, {11, 9, 7, 5});
  ecc[5] = Interleave(o, e, {-1, -1, 15, 13});
}
