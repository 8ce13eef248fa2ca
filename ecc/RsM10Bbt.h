// RsM10Bbt: the Reed-Solomon code of the bad-block table sectors over
// GF(2^10) with x^10 + x^3 + 1 (field arithmetic: BinaryGaloisField),
// codeword 520 symbols, generator (x + alpha)(x + alpha^2)...(x + alpha^8).
// The 512 data bytes of a sector are zero-extended to symbols, byte j the
// coefficient of x^(519 - j); the parity P0..P7 (Pk the coefficient of x^k)
// is stored as a little-endian bit stream of ten bytes, P0 in stream bits
// 0-9, P1 in bits 10-19, and so on.
#pragma once

#include <cstdint>

class RsM10Bbt {
 public:
  static constexpr int kMessageBytes = 512;
  static constexpr int kRoots = 8;
  static constexpr int kParityBytes = 10;

  // P[k] = coefficient of x^k of the remainder.
  static void Parity(const uint8_t* data, uint16_t* P);
  // The ten parity bytes of 512 data bytes.
  static void Encode(const uint8_t* data, uint8_t* out);

  // Parity registers of n symbols: reg[0] = x^7 .. reg[7] = x^0.
  static void Divide(const uint16_t* sym, int n, uint16_t* reg);
  // Coefficient of x^k of the generator (k = 0 .. 8).
  static uint16_t Generator(int k);
};
