// RsM9: the Reed-Solomon code of the i.MX-style NAND controller over GF(2^9)
// with x^9 + x^4 + 1, eight 9-bit parity symbols, first root alpha^1.
//
// calc_ecc covers 519 bytes (a 512-byte sector and its spare bytes 0-6):
// every byte is inverted, the bytes form one bit stream (byte 0 first, each
// least significant bit first) cut into 9-bit symbols filled from their
// bit 0 (461 full symbols and a last one of 3 bits); the parity registers r7
// (highest) .. r0 are packed, each least significant bit first, into a
// 72-bit stream filled from bit 0 of the first byte, and the nine bytes are
// stored inverted. An erased (all-0xFF) sector thus has erased parity.
#pragma once

#include <array>
#include <cstdint>

// dec2gf[i] = alpha^i for i = 0 .. 510 and dec2gf[511] = 1; gf2dec[v] = the
// exponent of v for v = 2 .. 511, gf2dec[1] = 511 and gf2dec[0] = 0.
extern const std::array<int32_t, 512> dec2gf;
extern const std::array<int32_t, 512> gf2dec;

// Reads data[0..518] (not 519) and writes the nine parity bytes into
// out[7..15]; out[0..6] are not touched. Returns 0.
int calc_ecc(const uint8_t* data, uint8_t* out);

// Packs 2 * pairs parity symbols (parity[0] = r7 first, at most 4 pairs) into
// inverted bytes at buf[519..]; with noCopy set nothing is written.
void calc_spare(bool noCopy, int pairs, const int* parity, uint8_t* buf);

class RsM9 {
 public:
  static constexpr int kMessageBytes = 519;
  static constexpr int kSymbols = 462;
  static constexpr int kRoots = 8;

  // The covered bytes as code symbols (inverted, 9 bits each).
  static void Symbols(const uint8_t* data, uint16_t* sym);
  // Parity registers of n symbols: reg[0] = r7 (x^7) .. reg[7] = r0 (x^0).
  static void Divide(const uint16_t* sym, int n, uint16_t* reg);
  // Coefficient of x^k of the generator (k = 0 .. 8).
  static uint16_t Generator(int k);
};
