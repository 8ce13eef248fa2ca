// Crc16Btss: CRC-16 of polynomial 0x8005, start 0x4F4E, most significant bit
// first, no final XOR, returned with its two bytes exchanged.
#pragma once

#include <cstdint>

class Crc16Btss {
 public:
  static uint16_t CalcCRC(const uint8_t* data, uint32_t len);
};
