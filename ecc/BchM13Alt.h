// BchM13Alt: binary BCH codes over GF(2^13) with t = 4 and 52 parity bits.
//
// BCH_4bits_m13 uses x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1 (0x2E91) over a
// 512-byte sector, message byte 0 bit 7 first, parity x^51 first.
//
// CalculateParity uses x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1
// (0x25AF) over 528- or 520-byte chunks taken as 32-bit words, each from bit
// 0 up; its 52-bit register holds x^(51-j) in bit j. Calculate4bitECC applies
// it to every 528-byte chunk of a page.
#pragma once

#include <cstdint>

// Writes parityLen bytes (8 in use): the 52 parity bits from x^51 down to
// x^0, most significant first, then zero bits (byte 6's low four bits and
// byte 7 are 0).
void BCH_4bits_m13(const uint8_t* data, uint8_t* parity, int32_t dataLen, int32_t parityLen);

class BchM13Alt {
 public:
  // Message bits from each word's bit 0 upward, words in order, over
  // lenBytes bytes; at most 8139 bits (a longer message is cut there). out[0]
  // = register bits 0-31, out[1] = bits 32-51 in its low 20 bits.
  static void CalculateParity(const uint32_t* words, int32_t lenBytes, uint32_t* out);

  // In place over one page of pageBytes bytes, main area mainBytes: for chunk
  // i = 0 .. pageBytes / 528 - 1 the parity of the chunk (the last chunk's
  // first 520 bytes only, leaving out its own parity field) goes to page
  // bytes mainBytes + 16 i + 8 .. + 15 as two little-endian words, low word
  // first. Chunks are read as little-endian 32-bit words in device byte
  // order; swap16 says the buffer holds a 16-bit device's words with their
  // bytes exchanged (the buffer is brought to device order for the work and
  // back afterwards). Later chunks cover the earlier chunks' parity.
  static void Calculate4bitECC(uint8_t* page, uint32_t pageBytes, uint32_t mainBytes, bool swap16);
};
