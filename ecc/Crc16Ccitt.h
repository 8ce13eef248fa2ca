// Crc16Ccitt: the reflected CRC-16 of polynomial 0x1021 (reflected 0x8408),
// start 0xFFFF, no final XOR (the CRC-16/MCRF4XX parameters). Its one user
// keeps only the low byte.
#pragma once

#include <array>
#include <cstdint>

#include "ecc/CrcSlicing.h"

class Crc16Ccitt {
 public:
  // The register after len bytes, from reg (0xFFFF for the code).
  static uint16_t Compute(uint16_t reg, const uint8_t* data, uint32_t len) {
    return static_cast<uint16_t>(ReflectedCrc<0x8408u>::Update(reg, data, len));
  }

  // The standard byte table of the reflected polynomial 0x8408.
  static const std::array<uint16_t, 256> crctbl;
};
