// CrcFold: the bulk of a CRC by carry-less multiplication, for CPUs that
// have it (x86 PCLMULQDQ, found at run time); the table engines in
// CrcSlicing use it for long buffers and finish with their tables.
//
// Every CRC here is a 32-bit register over a polynomial P of degree 32
// (a 16-bit CRC runs as a 32-bit one with P = G(x) x^16). A message M of 16n
// bytes, with the start register XORed into its first four bytes, is folded
// into one 128-bit value X with X = M mod P: eight 16-byte accumulators each
// take every eighth block, a fold moving an accumulator D bits on by
// multiplying its two 64-bit halves with x^(D+64) mod P and x^D mod P. The
// caller then runs its table over the 16 bytes of X from register 0, which
// gives the same register as the table over the whole message.
//
// Reflected CRCs (bit 0 of byte 0 the highest power) load blocks as they are
// and keep every value bit-reversed; the product of two bit-reversed 64-bit
// values is the bit-reversed product times x, so their constants are
// x^(e-1) mod P, bit-reversed. Most-significant-bit-first CRCs byte-swap each
// block into a 128-bit integer. Without carry-less multiply (any other CPU,
// any byte order) nothing here is used and the tables do all the work.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CrcFold {
 public:
  enum class Path { kTable, kClmul };

  // Bytes a fold step takes; shorter buffers stay with the tables.
  static constexpr size_t kBlockBytes = 128;

  // The fastest path this CPU runs (checked once).
  static Path Best();

  // Fold constants for distances 128 j bits, j = 1 .. 8: pair j - 1 holds
  // the multipliers of the low and the high 64-bit half of an accumulator.
  struct Keys {
    std::array<std::array<uint64_t, 2>, 8> k;
  };

  // poly: the engine's form (reflected: bit i is the coefficient of
  // x^(31-i); most significant first: bit i is that of x^i); x^32 implied.
  static constexpr Keys ReflectedKeys(uint32_t reflectedPoly) {
    const uint32_t p = Reverse32(reflectedPoly);
    Keys keys{};
    for (int j = 1; j <= 8; ++j) {
      const int d = 128 * j;
      keys.k[j - 1] = {Reverse64(XPowMod(d + 63, p)), Reverse64(XPowMod(d - 1, p))};
    }
    return keys;
  }
  static constexpr Keys MsbFirstKeys(uint32_t poly) {
    Keys keys{};
    for (int j = 1; j <= 8; ++j) {
      const int d = 128 * j;
      keys.k[j - 1] = {XPowMod(d, poly), XPowMod(d + 64, poly)};
    }
    return keys;
  }

  // Folds n bytes (a multiple of 16, at least kBlockBytes) from p, with crc
  // XORed into the first four (reflected: least significant byte first;
  // otherwise most significant first), into the 16 bytes of X in message
  // order. Only on a CPU whose Best() is kClmul.
  static void FoldReflected(const Keys& keys, uint32_t crc, const uint8_t* p, size_t n, uint8_t out[16]);
  static void FoldMsbFirst(const Keys& keys, uint32_t crc, const uint8_t* p, size_t n, uint8_t out[16]);

 private:
  // x^e mod (x^32 + poly), bit i the coefficient of x^i.
  static constexpr uint64_t XPowMod(int e, uint32_t poly) {
    uint32_t r = 1;
    for (int i = 0; i < e; ++i) r = (r & 0x80000000u) ? (r << 1) ^ poly : r << 1;
    return r;
  }
  static constexpr uint32_t Reverse32(uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
    return r;
  }
  static constexpr uint64_t Reverse64(uint64_t v) {
    uint64_t r = 0;
    for (int i = 0; i < 64; ++i) r |= ((v >> i) & 1u) << (63 - i);
    return r;
  }
};
