#include "ecc/RsM10SysBlock.h"

#include <array>

#include "ecc/RsLfsr.h"
#include "platform/ByteOrder.h"

namespace {

constexpr RsLfsr kCode(10, 0x409, 0, 6);

// Byte b -> symbol with b's bits reversed into bits 9..2.
constexpr std::array<uint16_t, 256> MakeSymbolTable() {
  std::array<uint16_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t r = 0;
    for (int k = 0; k < 8; ++k) r |= ((b >> k) & 1u) << (9 - k);
    t[b] = static_cast<uint16_t>(r);
  }
  return t;
}
constexpr std::array<uint16_t, 256> kSymbol = MakeSymbolTable();

}  // namespace

void RsM10SysBlock::Divide(const uint16_t* sym, int n, uint16_t* reg) {
  kCode.Divide(sym, static_cast<size_t>(n), reg);
}

uint16_t RsM10SysBlock::Generator(int k) {
  return kCode.Generator(k);
}

void RsM10SysBlock::ecc_gen_ecc(const uint8_t* data, uint8_t* output) {
  uint16_t sym[kMessageBytes];
  for (int q = 0; q < kMessageBytes; q += 4)
    for (int k = 0; k < 4; ++k) {
      output[q + k] = data[q + 3 - k];
      sym[q + k] = kSymbol[output[q + k]];
    }
  uint16_t reg[kRoots];
  Divide(sym, kMessageBytes, reg);
  uint64_t bits = 0;  // 4 zero bits, then r0 bit 0 .. r5 bit 9
  for (int r = 0; r < kRoots; ++r)
    for (int b = 0; b < 10; ++b) bits = (bits << 1) | ((reg[r] >> b) & 1u);
  plat::PutBE32(output + kMessageBytes, static_cast<uint32_t>(bits >> 32));
  plat::PutBE32(output + kMessageBytes + 4, static_cast<uint32_t>(bits));
}
