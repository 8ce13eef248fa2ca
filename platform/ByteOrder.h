// Big-endian helpers. The module's target is a big-endian 32-bit processor:
// every 16- or 32-bit value read from or written into a byte buffer goes
// through these, so the module behaves the same on any host CPU.
// Bus word i of a byte buffer is (b[2i] << 8) | b[2i+1].
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat {

inline uint16_t GetBE16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
inline uint32_t GetBE32(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}
inline void PutBE16(void* p, uint16_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v >> 8);
  b[1] = static_cast<uint8_t>(v);
}
inline void PutBE32(void* p, uint32_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v >> 24);
  b[1] = static_cast<uint8_t>(v >> 16);
  b[2] = static_cast<uint8_t>(v >> 8);
  b[3] = static_cast<uint8_t>(v);
}
// Little-endian fields of on-device structures.
inline uint16_t GetLE16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t GetLE32(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}
inline void PutLE16(void* p, uint16_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(void* p, uint32_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
  b[3] = static_cast<uint8_t>(v >> 24);
}
// Exchanges the two bytes of every whole 16-bit pair of n bytes (an odd
// last byte stays): the byte order of 16-bit words turned around in place.
inline void SwapBytePairs(void* buf, size_t n) {
  uint8_t* b = static_cast<uint8_t*>(buf);
  for (size_t i = 0; i + 1 < n; i += 2) {
    const uint8_t t = b[i];
    b[i] = b[i + 1];
    b[i + 1] = t;
  }
}
// Bus word i of a byte buffer, as the target's 16-bit load sees it.
inline uint16_t BusWord(const void* buf, size_t i) {
  return GetBE16(static_cast<const uint8_t*>(buf) + 2 * i);
}
inline void BusWordPut(void* buf, size_t i, uint16_t v) {
  PutBE16(static_cast<uint8_t*>(buf) + 2 * i, v);
}
// Bus words [0, n) of a byte buffer into host words; on a little-endian host
// eight (SSE2) or four words at a time, each word's bytes exchanged.
inline void BusWordsGet(const void* buf, uint16_t* out, size_t n) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint8_t* b = static_cast<const uint8_t*>(buf);
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
  }
#endif
  constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
  for (; i + 4 <= n; i += 4) {
    uint64_t v;
    std::memcpy(&v, b + 2 * i, 8);
    v = ((v >> 8) & kLow) | ((v & kLow) << 8);
    std::memcpy(out + i, &v, 8);
  }
  for (; i < n; ++i) out[i] = GetBE16(b + 2 * i);
#else
  std::memcpy(out, buf, 2 * n);
#endif
}
// n 32-bit words between big-endian bytes and host words, either way (on a
// little-endian host each word's bytes reversed, four words at a time where
// SSE2 is there): GetBE32 or PutBE32 on each word.
inline void BE32Copy(const void* from, void* to, size_t n) {
  const uint8_t* in = static_cast<const uint8_t*>(from);
  uint8_t* out = static_cast<uint8_t*>(to);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  size_t k = 0;
#if defined(__SSE2__)
  for (; k + 4 <= n; k += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * k));
    v = _mm_or_si128(_mm_slli_epi32(v, 16), _mm_srli_epi32(v, 16));
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * k), v);
  }
#endif
  for (; k < n; ++k) {
    uint32_t v;
    std::memcpy(&v, in + 4 * k, 4);
    v = __builtin_bswap32(v);
    std::memcpy(out + 4 * k, &v, 4);
  }
#else
  std::memmove(out, in, n * 4);
#endif
}

}  // namespace plat
