// BchM14: the binary BCH code over GF(2^14) with x^14 + x^12 + x^11 + x + 1
// (0x5803), t = 4, 56 parity bits. The message is read byte 0 bit 7 first;
// the parity is written x^55 first, most significant bit first. The sector
// layout that uses it takes 521 message bytes (512 data bytes and the first 9
// bytes of the spare chunk) and 7 parity bytes.
#pragma once

#include <cstdint>

// The code is fixed: m must be 14 and t 4 (n and k are taken as the layout
// gives them and not used). Reads exactly messageBytes bytes and writes
// parityBytes bytes (7 in use; bytes past the 7th are written 0). Returns 0,
// or -1 without writing anything for another m or t.
int nand_calculate_ecc_BRCM_bch(const uint8_t* data, uint8_t* parity, int m, int n, int k, int t,
                                int messageBytes, int parityBytes);
