#include "ecc/Crc32Msb.h"

#include "platform/ByteOrder.h"

uint32_t Crc32Msb::calc_crc(const uint8_t* data, uint32_t len) {
  if (len < 4) {
    uint8_t padded[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < len; ++i) padded[i] = data[i];
    return plat::GetBE32(padded);
  }
  const uint32_t crc = ~MsbFirstCrc<0x04C11DB7u, 16>::Update(0xFFFFFFFFu, data, len - 4);
  return crc ^ plat::GetBE32(data + len - 4);
}
