// Crc32Table: the reflected CRC-32 (polynomial 0xEDB88320) without initial
// or final inversion; the caller supplies the start value (0xFFFFFFFF in
// every use, which gives the complement of the ordinary CRC-32).
#pragma once

#include <array>
#include <cstdint>

#include "ecc/CrcSlicing.h"

class Crc32Table {
 public:
  // The register after the last of len bytes.
  static uint32_t crc32(uint32_t crc, const uint8_t* data, uint32_t len) {
    return Engine::Update(crc, data, len);
  }

  // The standard byte table of the reflected polynomial.
  static constexpr const std::array<uint32_t, 256>& crc32_table = ReflectedCrc<0xEDB88320u, 16>::kTables[0];

 private:
  using Engine = ReflectedCrc<0xEDB88320u, 16>;
};
