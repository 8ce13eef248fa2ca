// PxaParity6: two interleaved 22-bit line and column parity codes over a
// 512-byte sector taken as 256 16-bit words, one over the even bits of every
// word (bits 0, 2, .., 14 as an 8-bit lane, code E) and one over the odd
// bits (code O); line parities run over the word index 0..255.
#pragma once

#include <cstdint>

// Word type: bytes per bus word of the device. Type 1 (8-bit device): word i
// is byte 2i+1 (high) and byte 2i (low); type 2 (16-bit device): byte 2i
// (high) and byte 2i+1 (low). Six bytes into ecc, not inverted:
// O.LP0 E.LP0 O.CP4 E.CP4 O.CP2 E.CP2 O.CP0 E.CP0 /
// O.LP8 E.LP8 O.LP6 E.LP6 O.LP4 E.LP4 O.LP2 E.LP2 /
// O.CP1 E.CP1 O.LP14 E.LP14 O.LP12 E.LP12 O.LP10 E.LP10 /
// O.LP3 E.LP3 O.LP1 E.LP1 O.CP5 E.CP5 O.CP3 E.CP3 /
// O.LP11 E.LP11 O.LP9 E.LP9 O.LP7 E.LP7 O.LP5 E.LP5 /
// 0 0 0 0 O.LP15 E.LP15 O.LP13 E.LP13.
void ECC_Monahans_6BYTE(const uint8_t* data, uint8_t* ecc, uint8_t wordType);
