#include "ecc/BchM13.h"

#include <array>
#include <cstring>

#include "ecc/BchGenerator.h"
#include "ecc/BchSlicing.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BCHM13_X86 1
#include <immintrin.h>
#endif

namespace {

constexpr int kM = 13;
constexpr uint32_t kPrim = 0x201B;
constexpr int kT = 8;
constexpr int kR = kM * kT;  // 104

constexpr uint8_t kGenerator[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13,
                                    0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};

constexpr bool GeneratorMatches() {
  const BchGenerator::Poly g = BchGenerator::Generator(kM, kPrim, kT);
  if (g.degree != kR) return false;
  for (int i = 0; i < 13; ++i) {
    uint32_t byte = 0;
    for (int b = 0; b < 8; ++b) byte = (byte << 1) | g.c[kR - 1 - 8 * i - b];
    if (byte != kGenerator[i]) return false;
  }
  return true;
}
static_assert(GeneratorMatches(), "BchM13 generator");

// The 104-bit register sits in the top of a 128-bit pair (hi, lo): x^103 is
// hi bit 63, x^0 is lo bit 24.
struct Reg {
  uint64_t hi, lo;
};

constexpr Reg GeneratorReg() {
  Reg g{0, 0};
  for (int i = 0; i < 8; ++i) g.hi = (g.hi << 8) | kGenerator[i];
  for (int i = 8; i < 13; ++i) g.lo = (g.lo << 8) | kGenerator[i];
  g.lo <<= 24;
  return g;
}

constexpr std::array<Reg, 256> MakeTable() {
  std::array<Reg, 256> t{};
  const Reg g = GeneratorReg();
  for (uint32_t v = 0; v < 256; ++v) {
    Reg r{uint64_t{v} << 56, 0};
    for (int k = 0; k < 8; ++k) {
      const bool top = r.hi >> 63;
      r.hi = (r.hi << 1) | (r.lo >> 63);
      r.lo <<= 1;
      if (top) {
        r.hi ^= g.hi;
        r.lo ^= g.lo;
      }
    }
    t[v] = r;
  }
  return t;
}
constexpr std::array<Reg, 256> kTable = MakeTable();

// Slicing tables: entry v of table j is the byte v advanced 8 (j + 1) bits
// from the top, so eight message bytes XORed into hi advance by eight
// independent lookups while lo moves up into hi.
constexpr std::array<std::array<Reg, 256>, 8> MakeSlices() {
  std::array<std::array<Reg, 256>, 8> t{};
  t[0] = kTable;
  for (int j = 1; j < 8; ++j)
    for (int v = 0; v < 256; ++v) {
      const Reg& p = t[j - 1][v];
      const Reg& row = kTable[p.hi >> 56];
      t[j][v] = {((p.hi << 8) | (p.lo >> 56)) ^ row.hi, (p.lo << 8) ^ row.lo};
    }
  return t;
}
constexpr std::array<std::array<Reg, 256>, 8> kSlices = MakeSlices();

// Eight message bytes into r.
inline void Step8(Reg& r, const uint8_t* p) {
  const uint64_t e = r.hi ^ BchSlicing::Be64(p);
  const Reg* row[8];
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) row[k] = &kSlices[7 - k][(e >> (56 - 8 * k)) & 0xFFu];
  // XORed pairwise, so the next register waits on three XORs, not seven.
  r.hi = r.lo ^ (((row[0]->hi ^ row[1]->hi) ^ (row[2]->hi ^ row[3]->hi)) ^
                 ((row[4]->hi ^ row[5]->hi) ^ (row[6]->hi ^ row[7]->hi)));
  r.lo = ((row[0]->lo ^ row[1]->lo) ^ (row[2]->lo ^ row[3]->lo)) ^
         ((row[4]->lo ^ row[5]->lo) ^ (row[6]->lo ^ row[7]->lo));
}

// A 512-byte sector runs as kStreams parts side by side (independent
// registers, so their lookups overlap), joined by Horner's rule: the
// register so far times x^(8 kStreamBytes) mod g, plus the next part's.
// The product goes by nibble tables: entry v of table p is the nibble v at
// register bits 4p .. 4p + 3 from the top times that power.
constexpr int kSectorBytes = 512;
constexpr int kStreams = 2;
constexpr int kStreamBytes = kSectorBytes / kStreams;
constexpr int kNibbles = kR / 4;

constexpr Reg TimesX(Reg r) {
  const Reg g = GeneratorReg();
  const bool top = r.hi >> 63;
  r.hi = (r.hi << 1) | (r.lo >> 63);
  r.lo <<= 1;
  if (top) {
    r.hi ^= g.hi;
    r.lo ^= g.lo;
  }
  return r;
}

constexpr std::array<std::array<Reg, 16>, kNibbles> MakeJoin() {
  // bit[j]: x^(103 - j) times x^(8 kStreamBytes), from x^0 up.
  std::array<Reg, kR> bit{};
  Reg r{0, uint64_t{1} << 24};
  for (int k = 0; k < 8 * kStreamBytes; ++k) r = TimesX(r);
  for (int j = kR - 1; j >= 0; --j) {
    bit[j] = r;
    r = TimesX(r);
  }
  std::array<std::array<Reg, 16>, kNibbles> t{};
  for (int p = 0; p < kNibbles; ++p)
    for (int v = 0; v < 16; ++v)
      for (int b = 0; b < 4; ++b)
        if ((v >> b) & 1) {
          t[p][v].hi ^= bit[4 * p + 3 - b].hi;
          t[p][v].lo ^= bit[4 * p + 3 - b].lo;
        }
  return t;
}
constexpr std::array<std::array<Reg, 16>, kNibbles> kJoin = MakeJoin();

Reg Join(const Reg& r) {
  Reg acc{0, 0};
  for (int p = 0; p < kNibbles; ++p) {
    const uint64_t w = p < 16 ? r.hi : r.lo;
    const Reg& row = kJoin[p][(w >> (60 - 4 * (p % 16))) & 0xFu];
    acc.hi ^= row.hi;
    acc.lo ^= row.lo;
  }
  return acc;
}

constexpr std::array<std::array<uint8_t, 13>, 256> MakeLutBytes() {
  std::array<std::array<uint8_t, 13>, 256> t{};
  for (int v = 0; v < 256; ++v) {
    for (int i = 0; i < 8; ++i) t[v][i] = static_cast<uint8_t>(kTable[v].hi >> (56 - 8 * i));
    for (int i = 8; i < 13; ++i) t[v][i] = static_cast<uint8_t>(kTable[v].lo >> (56 - 8 * (i - 8)));
  }
  return t;
}
constexpr std::array<std::array<uint8_t, 13>, 256> kLutBytes = MakeLutBytes();

// The two halves of a sector, each register in one 128-bit vector (hi in
// the low lane, as Reg lies in memory), joined as above.
#ifdef BCHM13_X86
#define BCHM13_TARGET __attribute__((target("sse2")))

BCHM13_TARGET inline __m128i LoadReg(const Reg& r) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&r));
}

BCHM13_TARGET Reg SectorVector(const uint8_t* data) {
  __m128i r[kStreams];
  for (__m128i& v : r) v = _mm_setzero_si128();
  for (int i = 0; i < kStreamBytes; i += 8) {
#pragma GCC unroll 4
    for (int k = 0; k < kStreams; ++k) {
      const uint64_t e =
          static_cast<uint64_t>(_mm_cvtsi128_si64(r[k])) ^ BchSlicing::Be64(data + k * kStreamBytes + i);
      const __m128i a = _mm_xor_si128(LoadReg(kSlices[7][e >> 56]), LoadReg(kSlices[6][(e >> 48) & 0xFFu]));
      const __m128i b =
          _mm_xor_si128(LoadReg(kSlices[5][(e >> 40) & 0xFFu]), LoadReg(kSlices[4][(e >> 32) & 0xFFu]));
      const __m128i c =
          _mm_xor_si128(LoadReg(kSlices[3][(e >> 24) & 0xFFu]), LoadReg(kSlices[2][(e >> 16) & 0xFFu]));
      const __m128i d = _mm_xor_si128(LoadReg(kSlices[1][(e >> 8) & 0xFFu]), LoadReg(kSlices[0][e & 0xFFu]));
      r[k] = _mm_xor_si128(_mm_srli_si128(r[k], 8), _mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)));
    }
  }
  Reg part[kStreams];
  for (int k = 0; k < kStreams; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(&part[k]), r[k]);
  Reg acc = part[0];
  for (int k = 1; k < kStreams; ++k) {
    acc = Join(acc);
    acc.hi ^= part[k].hi;
    acc.lo ^= part[k].lo;
  }
  return acc;
}

bool CpuHasSse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}
#endif

void ComputeChecks(const codeparams* cp, const uint8_t* data, uint8_t* parity, bool vector);

}  // namespace

const uint8_t BchM13::_bgenpoly_data[kParityBytes] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13,
                                                      0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};

const std::array<std::array<uint8_t, BchM13::kParityBytes>, 256> BchM13::_encode_LUT_data = kLutBytes;

int initialize_BCH(codeparams* cp, decparams* /*dp*/) {
  std::memset(cp, 0, sizeof(*cp));
  cp->m = kM;
  cp->num_syndromes = 2 * kT;
  cp->parity_bits = kR;
  cp->num_syndromes_plus_1 = 2 * kT + 1;
  cp->t = kT;
  cp->data_bits = 4096;
  cp->code_bits = 4096 + kR;
  cp->enabled = 1;
  cp->code_bytes = 525;
  cp->data_bytes = 512;
  cp->parity_bytes = BchM13::kParityBytes;
  cp->enc_code_bytes = 525;
  cp->enc_data_bytes = 512;
  std::memcpy(cp->genpoly, BchM13::_bgenpoly_data, BchM13::kParityBytes);
  cp->lut_rows = 256;
  cp->lut_row_bytes = BchM13::kParityBytes;
  cp->lut_step_bits = 8;
  cp->encode_lut = &BchM13::_encode_LUT_data;
  cp->field_order = (1 << kM) - 1;
  return 0;
}

bool bch_compute_checks_vector() {
#ifdef BCHM13_X86
  static const bool sse2 = CpuHasSse2();
  return sse2;
#else
  return false;
#endif
}

void bch_compute_checks(const codeparams* cp, const uint8_t* data, uint8_t* parity) {
  ComputeChecks(cp, data, parity, bch_compute_checks_vector());
}

void bch_compute_checks_tables(const codeparams* cp, const uint8_t* data, uint8_t* parity) {
  ComputeChecks(cp, data, parity, false);
}

namespace {

void ComputeChecks(const codeparams* cp, const uint8_t* data, uint8_t* parity, [[maybe_unused]] bool vector) {
  if (cp->parity_bytes > 0) std::memset(parity, 0, static_cast<size_t>(cp->parity_bytes));
  const int32_t n = cp->data_bits > 0 ? cp->data_bits / 8 : 0;
  Reg r{0, 0};
  int32_t i = 0;
#ifdef BCHM13_X86
  if (n == kSectorBytes && vector) {
    r = SectorVector(data);
    i = n;
  }
#endif
  if (n == kSectorBytes && i == 0) {
    Reg part[kStreams] = {};
    for (; i < kStreamBytes; i += 8)
#pragma GCC unroll 4
      for (int k = 0; k < kStreams; ++k) Step8(part[k], data + k * kStreamBytes + i);
    r = part[0];
    for (int k = 1; k < kStreams; ++k) {
      r = Join(r);
      r.hi ^= part[k].hi;
      r.lo ^= part[k].lo;
    }
    i = n;
  }
  for (; i + 8 <= n; i += 8) Step8(r, data + i);
  uint64_t hi = r.hi, lo = r.lo;
  for (; i < n; ++i) {
    const Reg& row = kTable[(hi >> 56) ^ data[i]];
    hi = ((hi << 8) | (lo >> 56)) ^ row.hi;
    lo = (lo << 8) ^ row.lo;
  }
  for (int i = 0; i < 8; ++i) parity[i] = static_cast<uint8_t>(hi >> (56 - 8 * i));
  for (int i = 0; i < 5; ++i) parity[8 + i] = static_cast<uint8_t>(lo >> (56 - 8 * i));
}

}  // namespace
