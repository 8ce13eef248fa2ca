// BchM13: the binary BCH code over GF(2^13) with x^13 + x^4 + x^3 + x + 1
// (0x201B), t = 8, 104 parity bits, over a 512-byte sector. The message is
// read byte 0 first, bit 7 first (the first bit the highest power); the
// parity R(x) = M(x) x^104 mod g(x) is stored in 13 bytes, x^103 first (byte
// 0 bit 7). Users fill a codeparams record with initialize_BCH and then
// encode sector by sector with bch_compute_checks.
#pragma once

#include <array>
#include <cstdint>

// Encoder parameter record, filled by initialize_BCH. The encoder reads only
// data_bits, parity_bits and parity_bytes.
struct codeparams {
  int32_t m;                     // 13
  int32_t num_syndromes;         // 2t = 16
  int32_t parity_bits;           // r = 104
  int32_t num_syndromes_plus_1;  // 17
  int32_t t;                     // 8
  int32_t data_bits;             // k = 4096
  int32_t code_bits;             // n = k + r = 4200
  int32_t enabled;               // 1
  int32_t code_bytes;            // 525
  int32_t data_bytes;            // 512
  int32_t parity_bytes;          // 13
  int32_t enc_code_bytes;        // 525
  int32_t enc_data_bytes;        // 512
  uint8_t genpoly[16];           // g's 104 low coefficients, x^103 first; rest 0
  int32_t lut_rows;              // 256
  int32_t lut_row_bytes;         // 13
  int32_t lut_step_bits;         // 8
  const std::array<std::array<uint8_t, 13>, 256>* encode_lut;
  int32_t field_order;  // 2^13 - 1
};

// Decoder parameters. Nothing in the system decodes; the record is only
// passed through and never touched.
struct decparams {
  int32_t unused;
};

class BchM13 {
 public:
  static constexpr int kParityBytes = 13;
  // The generator's coefficients x^103 .. x^0 (x^104 implied).
  static const uint8_t _bgenpoly_data[kParityBytes];
  // Row v: (v(x) x^104) mod g(x) for the byte v (bit 7 the highest power),
  // 13 bytes most significant first.
  static const std::array<std::array<uint8_t, kParityBytes>, 256> _encode_LUT_data;
};

// Fills cp for m 13, t 8, 4096 data bits; dp is not touched. Returns 0.
int initialize_BCH(codeparams* cp, decparams* dp);

// Clears cp->parity_bytes bytes at parity, then writes the 13 parity bytes
// of the cp->data_bits / 8 message bytes at data.
// A 512-byte sector runs as two halves side by side, in 128-bit vectors
// where the CPU has them (bch_compute_checks_vector()); the tables path
// (bch_compute_checks_tables) gives the same bytes on every CPU.
void bch_compute_checks(const codeparams* cp, const uint8_t* data, uint8_t* parity);
void bch_compute_checks_tables(const codeparams* cp, const uint8_t* data, uint8_t* parity);
bool bch_compute_checks_vector();
