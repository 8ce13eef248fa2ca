#include "ecc/Crc16Ccitt.h"

namespace {
constexpr std::array<uint16_t, 256> MakeCrctbl() {
  std::array<uint16_t, 256> t{};
  for (size_t i = 0; i < 256; ++i) t[i] = static_cast<uint16_t>(ReflectedCrc<0x8408u>::kTables[0][i]);
  return t;
}
}  // namespace

const std::array<uint16_t, 256> Crc16Ccitt::crctbl = MakeCrctbl();
