#include "ecc/HammingOddHalf.h"

#include "ecc/LineColumnParity.h"

uint32_t HammingOddHalf::mphalnand_ECCCalculate(const uint8_t* data, int32_t len) {
  const size_t n = len > 0 ? static_cast<size_t>(len) & ~size_t{3} : 0;
  const LineColumnParity p = LineColumnParity::Of(data, n, 32);
  const uint8_t c = p.column;
  const uint32_t col =
      XORTable[c & 0xE3] | (XORTable[c & 0x9A] << 1) | (XORTable[c & 0x57] << 2) | (XORTable[c & 0x2D] << 3);
  return (p.odd << 4) | col;
}
