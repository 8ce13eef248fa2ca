// ChecksumI4: a header checksum over groups of four bytes b0 b1 b2 b3:
// the 32-bit sum of b1 * 65536 + b0 * 256 + b2 (b3 unused), folded to 16
// bits by OR-ing the upper half into the lower until nothing is left above
// bit 15, then complemented (so the upper 16 bits are ones).
#pragma once

#include <cstdint>

class ChecksumI4 {
 public:
  // len in bytes; trailing bytes and a negative length contribute nothing.
  static uint32_t CalculateChecksumI4(const uint8_t* data, int32_t len);
};
