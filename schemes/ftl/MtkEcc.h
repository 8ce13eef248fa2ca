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

// The spare area of a page built by the MTK schemes, after its main area
// (main) is final; bytes the layout does not name keep their values and
// bytes past spareBytes are not written.
// First layout: a page that is not a pattern page gets GetECCVal of its
// sectors (large: 4 at spare 44 + 4 s; small: sector 0 at 8) and the 16-bit
// sum of the spare's first spareBytes / 2 - 1 little-endian words in its
// last two bytes; a pattern page the code of its first patternSectors
// sectors (large: at 8 + 16 s; small: sector 0 at 0) and, with putValue,
// value as LE32 (large: spare 4; small: spare 12).
// Second layout: per coded sector s at P = 16 s + 8 the two 256-byte codes
// (P[0..2], P[3..5]), and on pattern pages make_ecc_8_ECC2 of the 8 bytes in
// front at P[6..7]; large pages code 4 sectors (patternSectors on pattern
// pages), small pages sector 0.
void SpareLayoutFill(const uint8_t* main, uint8_t* spare, uint32_t spareBytes, bool large, bool pattern,
                     bool putValue, uint32_t value, bool second, uint32_t patternSectors);

}  // namespace mtk
