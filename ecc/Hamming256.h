// Hamming256: the SmartMedia 22-bit line and column parity code of a
// 256-byte half page (LP0..LP15, CP0..CP5; notation in
// ecc/LineColumnParity.h), stored inverted as ~LP15..~LP8 / ~LP7..~LP0 /
// ~CP5..~CP0 1 1.
#pragma once

#include <cstdint>

// The three code bytes of 256 bytes at data into ecc[0..2].
void Compute256(const uint8_t* data, uint8_t* ecc);

// The same three bytes, one to each pointer.
void SmartMediaEcc21(const uint8_t* data, uint8_t* ecc1, uint8_t* ecc2, uint8_t* ecc3);

// Six bytes over 512: the code of each 256-byte half after the two bytes of
// every 16-bit pair are exchanged (data itself is not changed).
void ECC_Monahans_2_3BByte(const uint8_t* data, uint8_t* ecc);
