// Hamming512: the 24-bit line and column parity code of a 512-byte sector
// (LP0..LP17, CP0..CP5; notation in ecc/LineColumnParity.h). The members
// differ only in how they pack the parities and whether they invert them.
//
// EccGen3 and make_ecc_512 leave their three bytes in the shared result area
// ecc_gen; the caller copies them out before the next call.
#pragma once

#include <cstdint>

// Bus width argument of ECC_GenM that selects the 8-bit device packing.
constexpr uint8_t BW_X08 = 8;

// Result area of EccGen3 and make_ecc_512.
extern uint8_t ecc_gen[3];

// LP7..LP0 / LP15..LP8 / CP5..CP0 LP17 LP16; all 24 bits inverted when
// invert is set.
void EccGen3(const uint8_t* data, bool invert);

// LP7 LP6 LP5 LP4 LP2 LP3 LP0 LP1 / LP15..LP8 / CP5..CP0 LP17 LP16.
void make_ecc_512(const uint8_t* data);

// Three inverted bytes into ecc. Width BW_X08: the make_ecc_512 packing.
// Any other width: LP9 LP8 LP7 LP6 LP5 LP4 LP2 LP3 / LP17..LP10 /
// LP0 LP1 CP5..CP0.
void ECC_GenM(uint8_t* ecc, const uint8_t* data, uint8_t width);

// 24-bit value, all bits inverted: bits 23-16 LP1 LP0 CP5..CP0, bits 15-8
// LP17..LP10, bits 7-0 LP9..LP2.
uint32_t make_ecc_512byte(const uint8_t* data);

// 24-bit value over count bytes (only index bits 0-8 enter), not inverted:
// bits 23-12 LP16 LP14 .. LP0 CP4 CP2 CP0, bits 11-0 LP17 LP15 .. LP1 CP5
// CP3 CP1.
uint32_t NANDCalcSwEcc(const uint8_t* data, uint32_t count);

// In one pass over 512 bytes: *ecc gets NANDCalcSwEcc's bits 23-12 in bits
// 27-16 and bits 11-0 in bits 11-0; *crc gets the low byte of the
// Crc16Ccitt CRC of the same bytes.
void GenerateECCandCRC_512(const uint8_t* data, uint32_t* ecc, uint8_t* crc);
