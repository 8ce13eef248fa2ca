#include "ecc/Crc16Btss.h"

#include "ecc/CrcSlicing.h"

uint16_t Crc16Btss::CalcCRC(const uint8_t* data, uint32_t len) {
  // The 16-bit register runs in the top half of the 32-bit engine.
  const uint32_t reg = MsbFirstCrc<0x80050000u>::Update(0x4F4Eu << 16, data, len) >> 16;
  return static_cast<uint16_t>(((reg & 0xFFu) << 8) | (reg >> 8));
}
