// Crc32Effs: a reflected 32-bit CRC with the feedback constant 0x84088000
// (the reflected form of 0x00011021), start value 1, no final XOR; stored
// least significant byte first.
#pragma once

#include <cstdint>

#include "ecc/CrcSlicing.h"

class Crc32Effs {
 public:
  // The register after the eight bits of b, bit 0 first.
  static uint32_t CRC32Helper(uint32_t reg, uint8_t b) { return Engine::Update(reg, &b, 1); }

  // CRC of len bytes from start value 1, also stored into out[0..3] least
  // significant byte first. Without data (null) the value is 1.
  static uint32_t CalculateECC_Page63_CRC32(uint8_t* out, const uint8_t* data, uint32_t len);

 private:
  using Engine = ReflectedCrc<0x84088000u>;
};
