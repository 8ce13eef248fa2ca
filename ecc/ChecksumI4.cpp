#include "ecc/ChecksumI4.h"

uint32_t ChecksumI4::CalculateChecksumI4(const uint8_t* data, int32_t len) {
  uint32_t sum = 0;
  for (int32_t g = 0; g < len / 4; ++g, data += 4)
    sum += (uint32_t{data[1]} << 16) + (uint32_t{data[0]} << 8) + data[2];
  // An OR, not an end-around add: the target reads it back this way.
  while (sum >> 16) sum = (sum & 0xFFFFu) | (sum >> 16);
  return ~sum;
}
