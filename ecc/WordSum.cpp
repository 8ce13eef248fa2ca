#include "ecc/WordSum.h"

#include "platform/ByteOrder.h"

uint32_t WordSum::calc_checksum(const uint8_t* data, int32_t len) {
  uint32_t sum = 0;
  for (; len > 0; len -= 4, data += 4) sum += plat::GetLE32(data);
  return sum;
}
