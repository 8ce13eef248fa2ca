// Line and column parities of a byte buffer: the common core of the
// Hamming-type sector codes.
//
// Notation: byte index i from 0, bit number k from 0 (least significant).
// LP(2a) is the XOR of all bits of the bytes whose index has bit a clear,
// LP(2a+1) of those whose index has bit a set; CP(2b) is the XOR of all bits
// whose bit number has bit b clear, CP(2b+1) of those with bit b set; P is
// the XOR of all bits.
//
// Everything follows from two values: `odd`, the XOR of the indices of all
// bytes with an odd number of set bits (its bit a is LP(2a+1)), and `column`,
// the XOR of all bytes (its bit parities give CP0..CP5 and P). LP(2a) is
// LP(2a+1) XOR P. Both values are gathered eight bytes at a time: the parity
// of a whole 64-bit word tells whether the word's base index enters `odd`,
// and the three low index bits come from the column word at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "ecc/ParityTables.h"

class LineColumnParity {
 public:
  // Parities of n bytes at data; only the low indexBits bits of each byte
  // index enter the line parities.
  static LineColumnParity Of(const uint8_t* data, size_t n, int indexBits);

  // LP(n) for n = 0 .. 2 * indexBits - 1, as 0 or 1.
  uint32_t LP(int n) const {
    const uint32_t acc = (n & 1) ? odd : even;
    return (acc >> (n >> 1)) & 1u;
  }
  // CP(n) for n = 0 .. 5, as 0 or 1.
  uint32_t CP(int n) const {
    static constexpr uint8_t kHalf[3] = {0xAA, 0xCC, 0xF0};
    const uint8_t m = (n & 1) ? kHalf[n >> 1] : static_cast<uint8_t>(~kHalf[n >> 1]);
    return XORTable[column & m];
  }
  // P, the parity of all bits.
  uint32_t Parity() const { return XORTable[column]; }

  uint32_t odd = 0;   // bit a = LP(2a+1)
  uint32_t even = 0;  // bit a = LP(2a)
  uint8_t column = 0;
};

// Packs single bits, most significant first: PackBits({1, 0, 1}) == 5.
inline uint32_t PackBits(std::initializer_list<uint32_t> msbFirst) {
  uint32_t v = 0;
  for (uint32_t b : msbFirst) v = (v << 1) | (b & 1u);
  return v;
}
