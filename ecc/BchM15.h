// BchM15: the boot-ROM BCH code, GF(2^15) with x^15 + x + 1, t = 16, 240
// parity bits over 2080 message bytes (engine: class BCH in
// ecc/Monahans_BCH.h).
#pragma once

#include <cstdint>

// 30 parity bytes of the 2080 bytes at data into ecc. Message bytes from byte
// 0, each from bit 0 to bit 7; the first bit read is the highest power.
// Parity bit i (the coefficient of x^i) is ecc byte i / 8, bit 7 - i % 8.
// The code object is built on the first call and kept; not reentrant.
// Where the CPU has AVX2 (CalBootRomEccVector()), four parts of the message
// run side by side and are joined; CalBootRomEccTables is the one-stream
// table path every CPU runs, with the same result.
void CalBootRomEcc(const uint8_t* data, uint8_t* ecc);
void CalBootRomEccTables(const uint8_t* data, uint8_t* ecc);
bool CalBootRomEccVector();
