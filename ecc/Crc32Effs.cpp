#include "ecc/Crc32Effs.h"

#include "platform/ByteOrder.h"

uint32_t Crc32Effs::CalculateECC_Page63_CRC32(uint8_t* out, const uint8_t* data, uint32_t len) {
  const uint32_t crc = data ? Engine::Update(1u, data, len) : 1u;
  plat::PutLE32(out, crc);
  return crc;
}
