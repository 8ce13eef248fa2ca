#include "ecc/BchM15.h"

#include <array>

#include "ecc/BchSlicing.h"
#include "ecc/Monahans_BCH.h"

namespace {

constexpr int kMessageBytes = 2080;
constexpr int kParityBytes = 30;
constexpr int kWords = 4;  // the 240-bit register in four 64-bit words

// The code object and, derived from its generator, byte tables for a
// reflected 240-bit register: register bit k (word k / 64, bit k % 64) holds
// the coefficient of x^(239 - k), so message bits enter at bit 0, least
// significant bit of each byte first, as the code reads them. Table j, entry
// v, is the byte v advanced 8 (j + 1) bits, so eight message bytes XORed into
// the lowest word advance by eight independent lookups while the upper words
// move down one word.
struct alignas(32) Row {
  uint64_t w[kWords];
};
using Table = std::array<Row, 256>;

Row Advance8(const Row& r, const Table& t0) {
  const Row& row = t0[r.w[0] & 0xFFu];
  Row n;
  for (int w = 0; w < kWords - 1; ++w) n.w[w] = ((r.w[w] >> 8) | (r.w[w + 1] << 56)) ^ row.w[w];
  n.w[kWords - 1] = (r.w[kWords - 1] >> 8) ^ row.w[kWords - 1];
  return n;
}

struct BootRomCode {
  BCH bch;
  std::array<Table, 8> slices{};

  BootRomCode() {
    Row rev{};
    const int* g = bch.generator();
    for (int k = 0; k < BCH::kParityBits; ++k)
      if (g[BCH::kParityBits - 1 - k]) rev.w[k / 64] |= uint64_t{1} << (k % 64);
    for (uint32_t v = 0; v < 256; ++v) {
      Row r{{v, 0, 0, 0}};
      for (int step = 0; step < 8; ++step) {
        const bool fb = r.w[0] & 1u;
        for (int w = 0; w < kWords - 1; ++w) r.w[w] = (r.w[w] >> 1) | (r.w[w + 1] << 63);
        r.w[kWords - 1] >>= 1;
        if (fb)
          for (int w = 0; w < kWords; ++w) r.w[w] ^= rev.w[w];
      }
      slices[0][v] = r;
    }
    for (int j = 1; j < 8; ++j)
      for (int v = 0; v < 256; ++v) slices[j][v] = Advance8(slices[j - 1][v], slices[0]);
  }
};

const BootRomCode& Code() {
  static const BootRomCode code;
  return code;
}

}  // namespace

void CalBootRomEcc(const uint8_t* data, uint8_t* ecc) {
  const auto& t = Code().slices;
  uint64_t r0 = 0, r1 = 0, r2 = 0, r3 = 0;
  int i = 0;
  for (; i + 8 <= kMessageBytes; i += 8) {
    const uint64_t e = r0 ^ BchSlicing::Le64(data + i);
    const Row* row[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) row[k] = &t[7 - k][(e >> (8 * k)) & 0xFFu];
    // The eight rows XORed pairwise, so the next register waits on three
    // XORs rather than eight.
    uint64_t n[kWords];
#pragma GCC unroll 4
    for (int w = 0; w < kWords; ++w)
      n[w] = ((row[0]->w[w] ^ row[1]->w[w]) ^ (row[2]->w[w] ^ row[3]->w[w])) ^
             ((row[4]->w[w] ^ row[5]->w[w]) ^ (row[6]->w[w] ^ row[7]->w[w]));
    r0 = r1 ^ n[0];
    r1 = r2 ^ n[1];
    r2 = r3 ^ n[2];
    r3 = n[3];
  }
  for (; i < kMessageBytes; ++i) {
    const Row& row = t[0][(r0 ^ data[i]) & 0xFFu];
    r0 = ((r0 >> 8) | (r1 << 56)) ^ row.w[0];
    r1 = ((r1 >> 8) | (r2 << 56)) ^ row.w[1];
    r2 = ((r2 >> 8) | (r3 << 56)) ^ row.w[2];
    r3 = (r3 >> 8) ^ row.w[3];
  }
  const uint64_t reg[kWords] = {r0, r1, r2, r3};
  // Byte i holds register bits 232 - 8i .. 239 - 8i, i.e. x^(8i) in bit 7.
  for (int i = 0; i < kParityBytes; ++i) {
    const int bit = 232 - 8 * i;
    ecc[i] = static_cast<uint8_t>(reg[bit / 64] >> (bit % 64));
  }
}
