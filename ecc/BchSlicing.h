// BchSlicing: sixteen-byte steps for a BCH remainder register of at most 64
// bits held in one 64-bit word. Table j, entry v, is the byte v advanced
// 8 (j + 1) bits through the register, so eight message bytes XORed into the
// register are advanced 64 bits by eight independent lookups, and the eight
// bytes after them join through tables 0 to 7 without waiting for the
// register. A register
// narrower than 64 bits leaves its spare bits zero in every entry, so
// message bits in them only move toward the feedback byte, as they would a
// byte at a time. Tables are computed at compile time; message bytes are
// gathered one by one, so results do not depend on the host's byte order.
//
// Msb: the register fills the word from bit 63 down, message bytes enter at
// the top, most significant bit first. Lsb: the register fills the word from
// bit 0 up, message bytes enter at the bottom, bit 0 first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ByteOrder.h"

class BchSlicing {
 public:
  using Tables = std::array<std::array<uint64_t, 256>, 16>;

  // g: the generator without its leading term, placed as the register is.
  static constexpr Tables MsbTables(uint64_t g) {
    Tables t{};
    for (uint64_t v = 0; v < 256; ++v) {
      uint64_t r = v << 56;
      for (int k = 0; k < 8; ++k) r = (r >> 63) ? (r << 1) ^ g : r << 1;
      t[0][v] = r;
    }
    for (int j = 1; j < 16; ++j)
      for (int v = 0; v < 256; ++v) t[j][v] = (t[j - 1][v] << 8) ^ t[0][t[j - 1][v] >> 56];
    return t;
  }
  static constexpr Tables LsbTables(uint64_t g) {
    Tables t{};
    for (uint64_t v = 0; v < 256; ++v) {
      uint64_t r = v;
      for (int k = 0; k < 8; ++k) r = (r & 1u) ? (r >> 1) ^ g : r >> 1;
      t[0][v] = r;
    }
    for (int j = 1; j < 16; ++j)
      for (int v = 0; v < 256; ++v) t[j][v] = (t[j - 1][v] >> 8) ^ t[0][t[j - 1][v] & 0xFFu];
    return t;
  }

  // The register after n more message bytes.
  static uint64_t MsbUpdate(const Tables& t, uint64_t r, const uint8_t* p, size_t n) {
    for (; n >= 16; n -= 16, p += 16) r = MsbStep(t, r ^ Be64(p), 8) ^ MsbStep(t, Be64(p + 8), 0);
    for (; n >= 8; n -= 8, p += 8) {
      r = MsbStep(t, r ^ Be64(p), 0);
    }
    for (; n > 0; --n) r = (r << 8) ^ t[0][(r >> 56) ^ *p++];
    return r;
  }

  // Eight message bytes, the first the most (Be64) or least (Le64)
  // significant.
  static uint64_t Be64(const uint8_t* p) { return (uint64_t{plat::GetBE32(p)} << 32) | plat::GetBE32(p + 4); }
  static uint64_t Le64(const uint8_t* p) { return plat::GetLE32(p) | (uint64_t{plat::GetLE32(p + 4)} << 32); }

  // e (the register with eight message bytes XORed in) advanced 64 + 8 j
  // bits (j 0 or 8), XORed pairwise so the result waits on three XORs.
  static uint64_t MsbStep(const Tables& t, uint64_t e, int j) {
    return ((t[j + 7][e >> 56] ^ t[j + 6][(e >> 48) & 0xFFu]) ^
            (t[j + 5][(e >> 40) & 0xFFu] ^ t[j + 4][(e >> 32) & 0xFFu])) ^
           ((t[j + 3][(e >> 24) & 0xFFu] ^ t[j + 2][(e >> 16) & 0xFFu]) ^
            (t[j + 1][(e >> 8) & 0xFFu] ^ t[j][e & 0xFFu]));
  }
  static uint64_t LsbStep(const Tables& t, uint64_t e, int j) {
    return ((t[j + 7][e & 0xFFu] ^ t[j + 6][(e >> 8) & 0xFFu]) ^
            (t[j + 5][(e >> 16) & 0xFFu] ^ t[j + 4][(e >> 24) & 0xFFu])) ^
           ((t[j + 3][(e >> 32) & 0xFFu] ^ t[j + 2][(e >> 40) & 0xFFu]) ^
            (t[j + 1][(e >> 48) & 0xFFu] ^ t[j][e >> 56]));
  }
};
