// HammingShort: the line and column parity code over a 3-byte field
// (LP0..LP3, CP0..CP5; LP0 covers bytes 0 and 2, LP1 byte 1, LP2 bytes 0 and
// 1, LP3 byte 2).
#pragma once

#include <cstdint>

// 10-bit value, inverted: bits 9-0 ~LP1 ~LP0 ~CP5..~CP0 ~LP3 ~LP2.
uint32_t make_ecc_3byte(const uint8_t* data);
