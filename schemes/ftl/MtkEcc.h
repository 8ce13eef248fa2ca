// The MTK software Hamming codes of the file-translation schemes' spare
// areas (line and column parities as in ecc/LineColumnParity.h; bytes listed
// from bit 7 to bit 0).
#pragma once

#include <cstdint>

namespace mtk {

// Four bytes over 512, not inverted: LP8 LP6 LP4 LP2 LP0 CP4 CP2 CP0 /
// 0 0 0 0 LP16 LP14 LP12 LP10 / LP9 LP7 LP5 LP3 LP1 CP5 CP3 CP1 /
// 0 0 0 0 LP17 LP15 LP13 LP11.
void GetECCVal(const uint8_t* data, uint8_t* ecc);

// Three bytes over 256, inverted: 0 ~LP14 .. ~LP2 / ~LP0 ~CP4 ~CP2 ~CP0 0
// ~LP15 ~LP13 ~LP11 / ~LP9 ~LP7 ~LP5 ~LP3 ~LP1 ~CP5 ~CP3 ~CP1.
void make_ecc_256_ECC2(uint8_t* ecc, const uint8_t* data);

// Two bytes over 8, inverted: 0 ~LP6 ~LP4 ~LP2 ~LP0 ~CP4 ~CP2 ~CP0 /
// 0 1 ~LP5 ~LP3 ~LP1 ~CP5 ~CP3 ~CP1, LP6 the parity of all 64 bits.
void make_ecc_8_ECC2(uint8_t* ecc, const uint8_t* data);

}  // namespace mtk
