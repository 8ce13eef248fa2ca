#include "ecc/BchM15.h"

#include <array>

#include "ecc/BchSlicing.h"
#include "ecc/Monahans_BCH.h"
#include "platform/ByteOrder.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define BCHM15_X86 1
#include <immintrin.h>
#endif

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

// The vector path splits the message into four streams of kStreamBytes and
// joins their registers by Horner's rule, multiplying by x^(8 kStreamBytes)
// mod g with nibble tables: entry v of table p is the nibble v at register
// bits 4p .. 4p + 3 times that power.
constexpr int kStreams = 4;
constexpr int kStreamBytes = kMessageBytes / kStreams;
constexpr int kNibbles = BCH::kParityBits / 4;

struct BootRomCode {
  BCH bch;
  std::array<Table, 8> slices{};
  std::array<std::array<Row, 16>, kNibbles> join{};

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

    // bit[k]: register bit k (x^(239 - k)) times x^(8 kStreamBytes), from
    // bit 239 (x^0) moved on one bit at a time.
    std::array<Row, BCH::kParityBits> bit{};
    Row r{};
    r.w[(BCH::kParityBits - 1) / 64] = uint64_t{1} << ((BCH::kParityBits - 1) % 64);
    auto timesX = [&rev](Row& v) {
      const bool fb = v.w[0] & 1u;
      for (int w = 0; w < kWords - 1; ++w) v.w[w] = (v.w[w] >> 1) | (v.w[w + 1] << 63);
      v.w[kWords - 1] >>= 1;
      if (fb)
        for (int w = 0; w < kWords; ++w) v.w[w] ^= rev.w[w];
    };
    for (int k = 0; k < 8 * kStreamBytes; ++k) timesX(r);
    for (int k = BCH::kParityBits - 1; k >= 0; --k) {
      bit[k] = r;
      timesX(r);
    }
    for (int p = 0; p < kNibbles; ++p)
      for (int v = 0; v < 16; ++v)
        for (int b = 0; b < 4; ++b)
          if (v >> b & 1)
            for (int w = 0; w < kWords; ++w) join[p][v].w[w] ^= bit[4 * p + b].w[w];
  }
};

const BootRomCode& Code() {
  static const BootRomCode code;
  return code;
}

void StoreParity(const uint64_t* reg, uint8_t* ecc) {
  // Byte i holds register bits 232 - 8i .. 239 - 8i, i.e. x^(8i) in bit 7.
  for (int i = 0; i < kParityBytes; ++i) {
    const int bit = 232 - 8 * i;
    ecc[i] = static_cast<uint8_t>(reg[bit / 64] >> (bit % 64));
  }
}

#ifdef BCHM15_X86

#define BCHM15_TARGET __attribute__((target("avx2")))

BCHM15_TARGET inline __m256i LoadRow(const Row& r) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(r.w));
}

// r times x^(8 kStreamBytes) mod g.
BCHM15_TARGET inline __m256i Join(const BootRomCode& c, __m256i r) {
  alignas(32) uint64_t w[kWords];
  _mm256_store_si256(reinterpret_cast<__m256i*>(w), r);
  __m256i acc[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
  for (int p = 0; p < kNibbles; ++p)
    acc[p & 1] = _mm256_xor_si256(acc[p & 1], LoadRow(c.join[p][(w[p / 16] >> (4 * (p % 16))) & 0xFu]));
  return _mm256_xor_si256(acc[0], acc[1]);
}

// Four streams of four-byte steps through tables 0 .. 3, one 256-bit
// register each; a step moves the register down 32 bits.
BCHM15_TARGET void EncodeVector(const BootRomCode& c, const uint8_t* data, uint8_t* ecc) {
  const auto& t = c.slices;
  const __m256i zero = _mm256_setzero_si256();
  __m256i r[kStreams];
  for (__m256i& v : r) v = zero;
  for (int i = 0; i < kStreamBytes; i += 8) {
#pragma GCC unroll 4
    for (int s = 0; s < kStreams; ++s) {
      const uint64_t e = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(r[s]))) ^
                         BchSlicing::Le64(data + s * kStreamBytes + i);
      const __m256i moved = _mm256_blend_epi32(_mm256_permute4x64_epi64(r[s], 0x39), zero, 0xC0);
      const __m256i a = _mm256_xor_si256(LoadRow(t[7][e & 0xFFu]), LoadRow(t[6][(e >> 8) & 0xFFu]));
      const __m256i b = _mm256_xor_si256(LoadRow(t[5][(e >> 16) & 0xFFu]), LoadRow(t[4][(e >> 24) & 0xFFu]));
      const __m256i c2 = _mm256_xor_si256(LoadRow(t[3][(e >> 32) & 0xFFu]), LoadRow(t[2][(e >> 40) & 0xFFu]));
      const __m256i d = _mm256_xor_si256(LoadRow(t[1][(e >> 48) & 0xFFu]), LoadRow(t[0][e >> 56]));
      r[s] = _mm256_xor_si256(moved, _mm256_xor_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c2, d)));
    }
  }
  __m256i acc = r[0];
  for (int s = 1; s < kStreams; ++s) acc = _mm256_xor_si256(Join(c, acc), r[s]);
  alignas(32) uint64_t reg[kWords];
  _mm256_store_si256(reinterpret_cast<__m256i*>(reg), acc);
  StoreParity(reg, ecc);
}

bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif

}  // namespace

bool CalBootRomEccVector() {
#ifdef BCHM15_X86
  static const bool avx2 = CpuHasAvx2();
  return avx2;
#else
  return false;
#endif
}

void CalBootRomEcc(const uint8_t* data, uint8_t* ecc) {
#ifdef BCHM15_X86
  if (CalBootRomEccVector()) {
    EncodeVector(Code(), data, ecc);
    return;
  }
#endif
  CalBootRomEccTables(data, ecc);
}

void CalBootRomEccTables(const uint8_t* data, uint8_t* ecc) {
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
  StoreParity(reg, ecc);
}
