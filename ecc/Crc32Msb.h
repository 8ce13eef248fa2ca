// Crc32Msb: the list-page CRC in its augmented form. The register starts as
// the complement of the first four data bytes read big-endian; every further
// byte is shifted in at the bottom while the table folds the top byte back;
// the result is complemented. This equals CRC-32/BZIP2 (0x04C11DB7, start
// 0xFFFFFFFF, most significant bit first, final complement) over all but the
// last four bytes, XOR those four bytes read big-endian.
#pragma once

#include <array>
#include <cstdint>

#include "ecc/CrcSlicing.h"

class Crc32Msb {
 public:
  // The table is a compile-time constant; kept for callers that fill it
  // before their first CRC.
  static void crc32_init() {}

  // CRC of len bytes. The code is defined for len >= 4; a shorter buffer is
  // read only as far as len and taken as padded with zero bytes.
  static uint32_t calc_crc(const uint8_t* data, uint32_t len);

  // Entry i: i << 24 shifted left 8 times, XOR 0x04C11DB7 after every shift
  // that pushes a set bit out of the top.
  static constexpr const std::array<uint32_t, 256>& crctab = MsbFirstCrc<0x04C11DB7u, 16>::kTables[0];
};
