// RsM10SysBlock: the Reed-Solomon code of the system-block sectors over
// GF(2^10) with x^10 + x^3 + 1, six parity symbols, generator
// (x + 1)(x + alpha)...(x + alpha^5).
//
// A 520-byte message becomes a 528-byte sector: the message with the bytes
// of every 4-byte group reversed, then 8 parity bytes. Each byte of the
// reversed copy is one symbol, its bits reversed into the symbol's upper
// eight bits (byte bit 0 is symbol bit 9, bits 1-0 of the symbol are zero).
// The registers r0 (highest) .. r5, each from bit 0 to bit 9, preceded by 4
// zero bits, fill the parity bytes most significant bit first.
#pragma once

#include <cstdint>

class RsM10SysBlock {
 public:
  static constexpr int kMessageBytes = 520;
  static constexpr int kRoots = 6;

  // Writes output[0..527].
  static void ecc_gen_ecc(const uint8_t* data, uint8_t* output);
  // The same; the field tables are compile-time constants, so there is
  // nothing to set up first.
  static void shm_gen_ecc520(const uint8_t* data, uint8_t* output) { ecc_gen_ecc(data, output); }

  // Parity registers of n symbols: reg[0] = r0 (x^5) .. reg[5] = r5 (x^0).
  static void Divide(const uint16_t* sym, int n, uint16_t* reg);
  // Coefficient of x^k of the generator (k = 0 .. 6).
  static uint16_t Generator(int k);
};
