#include "ecc/LineColumnParity.h"

#include <cstring>

LineColumnParity LineColumnParity::Of(const uint8_t* data, size_t n, int indexBits) {
  // Words are loaded in host order and stored back the same way, so the
  // column word's byte k is the XOR of all bytes at index k mod 8 whatever
  // the host's byte order; a word's parity does not depend on it at all.
  uint64_t colWord = 0;
  uint32_t odd = 0;
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    uint64_t w0, w1;
    std::memcpy(&w0, data + i, 8);
    std::memcpy(&w1, data + i + 8, 8);
    colWord ^= w0 ^ w1;
    odd ^= static_cast<uint32_t>(i) & (0u - static_cast<uint32_t>(__builtin_parityll(w0)));
    odd ^= static_cast<uint32_t>(i + 8) & (0u - static_cast<uint32_t>(__builtin_parityll(w1)));
  }
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, data + i, 8);
    colWord ^= w;
    odd ^= static_cast<uint32_t>(i) & (0u - static_cast<uint32_t>(__builtin_parityll(w)));
  }
  uint8_t lanes[8];
  std::memcpy(lanes, &colWord, 8);
  uint8_t column = 0;
  for (uint32_t k = 0; k < 8; ++k) {
    column ^= lanes[k];
    if (XORTable[lanes[k]]) odd ^= k;
  }
  for (; i < n; ++i) {
    column ^= data[i];
    if (XORTable[data[i]]) odd ^= static_cast<uint32_t>(i);
  }

  LineColumnParity r;
  const uint32_t mask = (indexBits >= 32) ? 0xFFFFFFFFu : ((1u << indexBits) - 1u);
  r.column = column;
  r.odd = odd & mask;
  r.even = r.odd ^ (XORTable[column] ? mask : 0u);
  return r;
}
