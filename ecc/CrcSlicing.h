// Table-driven CRC engines, eight bytes per step (slicing by 8), for the CRC
// families. Tables are computed at compile time; bytes are gathered one by
// one, so results do not depend on the host's byte order.
//
// ReflectedCrc<Poly>: the register holds the CRC least significant bit
// first (input bytes taken bit 0 first); Poly is the reflected polynomial and
// the CRC may be 16 or 32 bits wide (it lives in the register's low bits).
//
// MsbFirstCrc<Poly>: the register holds a 32-bit CRC most significant bit
// first; a narrower CRC runs with its polynomial and register shifted to the
// top.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

template <uint32_t Poly>
class ReflectedCrc {
 public:
  static constexpr CrcTables MakeTables() {
    CrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ Poly : c >> 1;
      t[0][n] = c;
    }
    for (int k = 1; k < 8; ++k)
      for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFu];
    return t;
  }
  static constexpr CrcTables kTables = MakeTables();

  static uint32_t Update(uint32_t crc, const uint8_t* p, size_t len) {
    const auto& t = kTables;
    while (len >= 8) {
      const uint32_t lo =
          crc ^ (uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24));
      const uint32_t hi =
          uint32_t{p[4]} | (uint32_t{p[5]} << 8) | (uint32_t{p[6]} << 16) | (uint32_t{p[7]} << 24);
      crc = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFFu] ^ t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
      p += 8;
      len -= 8;
    }
    while (len--) crc = t[0][(crc ^ *p++) & 0xFFu] ^ (crc >> 8);
    return crc;
  }
};

template <uint32_t Poly>
class MsbFirstCrc {
 public:
  static constexpr CrcTables MakeTables() {
    CrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ Poly : c << 1;
      t[0][n] = c;
    }
    for (int k = 1; k < 8; ++k)
      for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] << 8) ^ t[0][t[k - 1][n] >> 24];
    return t;
  }
  static constexpr CrcTables kTables = MakeTables();

  static uint32_t Update(uint32_t crc, const uint8_t* p, size_t len) {
    const auto& t = kTables;
    while (len >= 8) {
      const uint32_t hi =
          crc ^ ((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]});
      const uint32_t lo =
          (uint32_t{p[4]} << 24) | (uint32_t{p[5]} << 16) | (uint32_t{p[6]} << 8) | uint32_t{p[7]};
      crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xFFu] ^ t[5][(hi >> 8) & 0xFFu] ^ t[4][hi & 0xFFu] ^
            t[3][lo >> 24] ^ t[2][(lo >> 16) & 0xFFu] ^ t[1][(lo >> 8) & 0xFFu] ^ t[0][lo & 0xFFu];
      p += 8;
      len -= 8;
    }
    while (len--) crc = t[0][(crc >> 24) ^ *p++] ^ (crc << 8);
    return crc;
  }
};
