#include "ecc/CrcFold.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define CRCFOLD_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

#ifdef CRCFOLD_X86

namespace {

#define CRCFOLD_TARGET __attribute__((target("pclmul,ssse3")))

bool CpuHasClmul() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (c & bit_PCLMUL) && (c & bit_SSSE3);
}

CRCFOLD_TARGET inline __m128i Key(const CrcFold::Keys& keys, int j) {
  return _mm_set_epi64x(static_cast<long long>(keys.k[j - 1][1]), static_cast<long long>(keys.k[j - 1][0]));
}

// x moved on by the distance of key: low half times key's low, high half
// times key's high.
CRCFOLD_TARGET inline __m128i Fold(__m128i x, __m128i key) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, key, 0x00), _mm_clmulepi64_si128(x, key, 0x11));
}

// A 16-byte block; Msb: byte-swapped into a 128-bit integer.
template <bool Msb>
CRCFOLD_TARGET inline __m128i Load(const uint8_t* q, __m128i swap) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  return Msb ? _mm_shuffle_epi8(v, swap) : v;
}

// Both orders share the folding; Msb says whether blocks are byte-swapped.
template <bool Msb>
CRCFOLD_TARGET void FoldBlocks(const CrcFold::Keys& keys, uint32_t crc, const uint8_t* p, size_t n,
                               uint8_t out[16]) {
  const __m128i swap = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i acc[8];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) acc[i] = Load<Msb>(p + 16 * i, swap);
  acc[0] = _mm_xor_si128(
      acc[0], Msb ? _mm_set_epi32(static_cast<int>(crc), 0, 0, 0) : _mm_cvtsi32_si128(static_cast<int>(crc)));
  p += CrcFold::kBlockBytes;
  n -= CrcFold::kBlockBytes;

  const __m128i k8 = Key(keys, 8);
  for (; n >= CrcFold::kBlockBytes; n -= CrcFold::kBlockBytes, p += CrcFold::kBlockBytes)
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) acc[i] = _mm_xor_si128(Fold(acc[i], k8), Load<Msb>(p + 16 * i, swap));

  // Accumulator i lies 7 - i blocks before the last one.
  __m128i x = acc[7];
#pragma GCC unroll 8
  for (int i = 0; i < 7; ++i) x = _mm_xor_si128(x, Fold(acc[i], Key(keys, 7 - i)));
  const __m128i k1 = Key(keys, 1);
  for (; n >= 16; n -= 16, p += 16) x = _mm_xor_si128(Fold(x, k1), Load<Msb>(p, swap));

  if (Msb) x = _mm_shuffle_epi8(x, swap);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
}

}  // namespace

CrcFold::Path CrcFold::Best() {
  static const Path best = CpuHasClmul() ? Path::kClmul : Path::kTable;
  return best;
}

void CrcFold::FoldReflected(const Keys& keys, uint32_t crc, const uint8_t* p, size_t n, uint8_t out[16]) {
  FoldBlocks<false>(keys, crc, p, n, out);
}

void CrcFold::FoldMsbFirst(const Keys& keys, uint32_t crc, const uint8_t* p, size_t n, uint8_t out[16]) {
  FoldBlocks<true>(keys, crc, p, n, out);
}

#else

// No carry-less multiply on this CPU: the tables do all the work, and the
// fold entry points are never reached.
CrcFold::Path CrcFold::Best() {
  return Path::kTable;
}

void CrcFold::FoldReflected(const Keys&, uint32_t, const uint8_t*, size_t, uint8_t out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = 0;
}

void CrcFold::FoldMsbFirst(const Keys&, uint32_t, const uint8_t*, size_t, uint8_t out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = 0;
}

#endif
