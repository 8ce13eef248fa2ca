// The device's on-chip error correction: a binary BCH code over GF(2^13)
// that corrects up to 4 bit errors in one 512-byte step.
//
// A step's codeword is its 512 main bytes, the 4 protected spare bytes of its
// spare quarter (bytes 4..7) and 52 parity bits, which sit in spare bytes
// 8..15 of the quarter (the last 12 bits are padding, always ones). The
// parity is stored offset by the parity of an all-ones message and inverted,
// so an erased step (all FFh) is a valid codeword and reads back clean.
#pragma once

#include <cstdint>

namespace sim {

class NandEcc {
 public:
  static constexpr int kDataBytes = 516;
  static constexpr int kParityBits = 52;
  static constexpr int kT = 4;

  enum class Result { kClean, kCorrected, kUncorrectable };

  static const NandEcc& Instance();

  // Parity of `data` (kDataBytes) as stored: 64 bits, high 52 carry parity.
  uint64_t Encode(const uint8_t* data) const;
  // Checks `data` against the stored parity and corrects `data` in place
  // (errors in the parity are corrected by not using it). `bits` gets the
  // number of corrected bits.
  Result Decode(uint8_t* data, uint64_t stored, int* bits) const;

 private:
  NandEcc();
  uint64_t Remainder(const uint8_t* data) const;
  int Mul(int a, int b) const { return (a && b) ? exp_[log_[a] + log_[b]] : 0; }

  static constexpr int kM = 13;
  static constexpr int kN = (1 << kM) - 1;
  int exp_[2 * kN + 2];
  int log_[kN + 1];
  uint64_t gen_ = 0;  // generator polynomial without its x^52 term
  uint64_t table_[256];
  uint64_t ones_parity_ = 0;
};

}  // namespace sim
