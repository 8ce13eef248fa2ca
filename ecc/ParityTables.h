// Byte tables of the line and column parity codes, computed at compile time.
#pragma once

#include <array>
#include <cstdint>

namespace parity_tables {

constexpr uint8_t ByteParity(unsigned v) {
  v ^= v >> 4;
  v ^= v >> 2;
  v ^= v >> 1;
  return static_cast<uint8_t>(v & 1u);
}

constexpr std::array<uint8_t, 256> MakeXorTable() {
  std::array<uint8_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v) t[v] = ByteParity(v);
  return t;
}

// Entry v: CP0..CP5 of the single byte v in bits 0-5, its parity in bit 6.
constexpr std::array<uint8_t, 256> MakeCpTable() {
  constexpr uint8_t kHalf[3] = {0xAA, 0xCC, 0xF0};
  std::array<uint8_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned e = 0;
    for (int b = 0; b < 3; ++b) {
      e |= unsigned{ByteParity(v & static_cast<uint8_t>(~kHalf[b]))} << (2 * b);
      e |= unsigned{ByteParity(v & kHalf[b])} << (2 * b + 1);
    }
    e |= unsigned{ByteParity(v)} << 6;
    t[v] = static_cast<uint8_t>(e);
  }
  return t;
}

}  // namespace parity_tables

// Entry v is the parity of v (0 or 1).
inline constexpr std::array<uint8_t, 256> XORTable = parity_tables::MakeXorTable();
// The same table under the name the schemes' own parity copies use.
inline constexpr const std::array<uint8_t, 256>& ECCLookup_t = XORTable;
// Entry v holds CP0..CP5 of the byte v in bits 0-5, its parity in bit 6 and
// 0 in bit 7.
inline constexpr std::array<uint8_t, 256> ECC_CP_TABLE = parity_tables::MakeCpTable();
