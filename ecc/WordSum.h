// WordSum: the sum modulo 2^32 of the data read as little-endian 32-bit
// words.
#pragma once

#include <cstdint>

class WordSum {
 public:
  // len in bytes, consumed four at a time while positive: a length that is
  // no multiple of 4 takes one more whole word, which the buffer must hold.
  static uint32_t calc_checksum(const uint8_t* data, int32_t len);
};
