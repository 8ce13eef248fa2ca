// Table-driven CRC engines for the CRC families, 8 or 16 bytes per step
// (slicing: one table per byte position of a step, so the lookups of a step
// are independent and only their XOR depends on the register). Tables are computed at compile time; bytes are
// gathered one by one, so results do not depend on the host's byte order.
// Where the CPU has carry-less multiply, buffers of CrcFold::kBlockBytes and
// more are folded by CrcFold and only the fold's 16 bytes and the last
// n mod 16 go through the tables; the register is the same either way.
// Update takes the fastest path, UpdateBy a given one (the slower paths stay
// reachable for tests and benchmarks), UpdateTable the tables alone.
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

#include "ecc/CrcFold.h"

template <int Slices>
using CrcTables = std::array<std::array<uint32_t, 256>, Slices>;

template <uint32_t Poly, int Slices = 8>
class ReflectedCrc {
  static_assert(Slices == 8 || Slices == 16, "8 or 16 bytes per step");

 public:
  static constexpr CrcTables<Slices> MakeTables() {
    CrcTables<Slices> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ Poly : c >> 1;
      t[0][n] = c;
    }
    for (int k = 1; k < Slices; ++k)
      for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFu];
    return t;
  }
  static constexpr CrcTables<Slices> kTables = MakeTables();

  static constexpr CrcFold::Keys kFoldKeys = CrcFold::ReflectedKeys(Poly);

  static uint32_t Update(uint32_t crc, const uint8_t* p, size_t len) {
    return len >= CrcFold::kBlockBytes ? UpdateBy(CrcFold::Best(), crc, p, len) : UpdateTable(crc, p, len);
  }

  // path must be one this CPU runs (CrcFold::Best() or kTable).
  static uint32_t UpdateBy(CrcFold::Path path, uint32_t crc, const uint8_t* p, size_t len) {
    if (path == CrcFold::Path::kTable || len < CrcFold::kBlockBytes) return UpdateTable(crc, p, len);
    const size_t n = len & ~size_t{15};
    uint8_t x[16];
    CrcFold::FoldReflected(kFoldKeys, crc, p, n, x);
    return UpdateTable(UpdateTable(0, x, sizeof x), p + n, len - n);
  }

  static uint32_t UpdateTable(uint32_t crc, const uint8_t* p, size_t len) {
    const auto& t = kTables;
    while (len >= Slices) {
      // The register enters the first four bytes; each byte k is folded
      // forward over the Slices - 1 - k bytes that follow it.
      uint32_t next = 0;
#pragma GCC unroll 16
      for (int k = 0; k < Slices; ++k) {
        const uint32_t b = p[k] ^ (k < 4 ? (crc >> (8 * k)) & 0xFFu : 0u);
        next ^= t[Slices - 1 - k][b];
      }
      crc = next;
      p += Slices;
      len -= Slices;
    }
    while (len--) crc = t[0][(crc ^ *p++) & 0xFFu] ^ (crc >> 8);
    return crc;
  }
};

template <uint32_t Poly, int Slices = 8>
class MsbFirstCrc {
  static_assert(Slices == 8 || Slices == 16, "8 or 16 bytes per step");

 public:
  static constexpr CrcTables<Slices> MakeTables() {
    CrcTables<Slices> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ Poly : c << 1;
      t[0][n] = c;
    }
    for (int k = 1; k < Slices; ++k)
      for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] << 8) ^ t[0][t[k - 1][n] >> 24];
    return t;
  }
  static constexpr CrcTables<Slices> kTables = MakeTables();

  static constexpr CrcFold::Keys kFoldKeys = CrcFold::MsbFirstKeys(Poly);

  static uint32_t Update(uint32_t crc, const uint8_t* p, size_t len) {
    return len >= CrcFold::kBlockBytes ? UpdateBy(CrcFold::Best(), crc, p, len) : UpdateTable(crc, p, len);
  }

  // path must be one this CPU runs (CrcFold::Best() or kTable).
  static uint32_t UpdateBy(CrcFold::Path path, uint32_t crc, const uint8_t* p, size_t len) {
    if (path == CrcFold::Path::kTable || len < CrcFold::kBlockBytes) return UpdateTable(crc, p, len);
    const size_t n = len & ~size_t{15};
    uint8_t x[16];
    CrcFold::FoldMsbFirst(kFoldKeys, crc, p, n, x);
    return UpdateTable(UpdateTable(0, x, sizeof x), p + n, len - n);
  }

  static uint32_t UpdateTable(uint32_t crc, const uint8_t* p, size_t len) {
    const auto& t = kTables;
    while (len >= Slices) {
      uint32_t next = 0;
#pragma GCC unroll 16
      for (int k = 0; k < Slices; ++k) {
        const uint32_t b = p[k] ^ (k < 4 ? (crc >> (24 - 8 * k)) & 0xFFu : 0u);
        next ^= t[Slices - 1 - k][b];
      }
      crc = next;
      p += Slices;
      len -= Slices;
    }
    while (len--) crc = t[0][(crc >> 24) ^ *p++] ^ (crc << 8);
    return crc;
  }
};
