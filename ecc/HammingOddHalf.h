// HammingOddHalf: only the odd half of the line parities, i.e. the XOR of
// the byte indices of all bytes with an odd number of set bits, above a
// 4-bit column code of the XOR C of all bytes.
#pragma once

#include <cstdint>

class HammingOddHalf {
 public:
  // Over len bytes, taken as len / 4 32-bit words (trailing bytes of a
  // length that is no multiple of 4 are ignored). Bits 4 and up: the index
  // XOR; bit 0 = parity of C & 0xE3, bit 1 of C & 0x9A, bit 2 of C & 0x57,
  // bit 3 of C & 0x2D. Not inverted.
  static uint32_t mphalnand_ECCCalculate(const uint8_t* data, int32_t len);
};
