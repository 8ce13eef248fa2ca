// The FlashFX block-map page: header, parity bits and map entries.
#include "schemes/ftl/DatalightBmp.h"

#include <cstring>

#include "platform/ByteOrder.h"

namespace dlbmp {

const uint8_t kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};

namespace {

int OnesCount(uint32_t v) {
  int n = 0;
  for (; v != 0; v &= v - 1) ++n;
  return n;
}

template <class T>
bool Insert(T& value, int mode, int position) {
  constexpr int kBits = static_cast<int>(8 * sizeof(T));
  if (position < 0 || position >= kBits) return false;
  const T bit = static_cast<T>(T{1} << position);
  value = static_cast<T>(value & ~bit);
  const bool even = OnesCount(value) % 2 == 0;
  // Odd parity: the bit makes an even count odd; even parity the reverse.
  if (even == (mode == 1)) value = static_cast<T>(value | bit);
  return true;
}

}  // namespace

bool ParityBitInsert(uint16_t& value, int mode, int position) {
  return Insert(value, mode, position);
}

bool ParityBitInsert(uint32_t& value, int mode, int position) {
  return Insert(value, mode, position);
}

uint16_t BlockSizeCode(uint32_t blockMainBytes) {
  uint32_t code = blockMainBytes;
  for (uint32_t shift = 15; shift <= 21; ++shift) {
    if (blockMainBytes == (1u << shift)) code = shift;
  }
  ParityBitInsert(code, 1, 15);
  return static_cast<uint16_t>(code);
}

void PageBuild(uint8_t* page, uint32_t mainBytes, uint32_t pageBytes, const Header& header, int copy,
               const uint32_t* map, bool exchange16) {
  memset(page, 0xFF, pageBytes);
  memcpy(page, kSignature, sizeof kSignature);
  plat::PutLE32(page + 8, header.blocks);
  plat::PutLE16(page + 12, header.sizeCode);
  plat::PutLE16(page + 14, copy == 0 ? 0x0000 : 0xFFFF);
  plat::PutLE32(page + 16, header.blocks);
  plat::PutLE16(page + 20, header.sizeCode);
  plat::PutLE16(page + 22, header.pageSize);
  plat::PutLE16(page + 26, header.reserve);
  plat::PutLE16(page + 28, header.reserve);
  const uint32_t entries = MapEntries(mainBytes);
  for (uint32_t k = 0; k < entries; ++k) plat::PutLE32(page + 32 + 4 * k, map[k]);
  if (exchange16) ExchangePairs(page, pageBytes);
}

void ExchangePairs(uint8_t* buf, uint32_t n) {
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const uint8_t b = buf[i];
    buf[i] = buf[i + 1];
    buf[i + 1] = b;
  }
}

}  // namespace dlbmp
