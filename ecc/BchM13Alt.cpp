#include "ecc/BchM13Alt.h"

#include <array>

#include "ecc/BchGenerator.h"
#include "ecc/BchSlicing.h"
#include "platform/ByteOrder.h"

namespace {

constexpr int kR = 52;
constexpr uint64_t kMask52 = (uint64_t{1} << kR) - 1;

// --- 0x2E91, most significant bit first --------------------------------
constexpr BchGenerator::Poly kGenMsb = BchGenerator::Generator(13, 0x2E91, 4);
static_assert(kGenMsb.degree == kR && BchGenerator::LowBits(kGenMsb, kR) == 0x381A10BDA2D8Full,
              "0x2E91 generator");

// The register sits in the top 52 bits of a 64-bit word (x^51 in bit 63),
// so its bytes are the output bytes and the feedback byte is the top byte.
constexpr BchSlicing::Tables kMsb = BchSlicing::MsbTables(BchGenerator::LowBits(kGenMsb, kR) << 12);

// --- 0x25AF, least significant bit first -------------------------------
constexpr BchGenerator::Poly kGenLsb = BchGenerator::Generator(13, 0x25AF, 4);
static_assert(kGenLsb.degree == kR, "0x25AF generator degree");

// Bit j: coefficient of x^(51-j).
constexpr uint64_t ReversedGenerator() {
  uint64_t v = 0;
  for (int j = 0; j < kR; ++j) v |= uint64_t{kGenLsb.c[kR - 1 - j]} << j;
  return v;
}
constexpr uint64_t kRevGen = ReversedGenerator();

constexpr BchSlicing::Tables kLsb = BchSlicing::LsbTables(kRevGen);

constexpr int32_t kMaxMessageBits = 8191 - kR;  // n = 2^13 - 1
constexpr uint32_t kChunk = 528;

}  // namespace

void BCH_4bits_m13(const uint8_t* data, uint8_t* parity, int32_t dataLen, int32_t parityLen) {
  const uint64_t r = dataLen > 0 ? BchSlicing::MsbUpdate(kMsb, 0, data, static_cast<size_t>(dataLen)) : 0;
  for (int32_t k = 0; k < parityLen; ++k) parity[k] = k < 8 ? static_cast<uint8_t>(r >> (56 - 8 * k)) : 0;
}

void BchM13Alt::CalculateParity(const uint32_t* words, int32_t lenBytes, uint32_t* out) {
  int32_t bits = lenBytes > 0 ? lenBytes * 8 : 0;
  if (lenBytes > kMaxMessageBits / 8) bits = kMaxMessageBits;
  uint64_t r = 0;
  int32_t done = 0;
  // Four words per step, each pair's first in the low half (its bit 0
  // enters first).
  for (; done + 128 <= bits; done += 128, words += 4)
    r = BchSlicing::LsbStep(kLsb, r ^ words[0] ^ (uint64_t{words[1]} << 32), 8) ^
        BchSlicing::LsbStep(kLsb, words[2] ^ (uint64_t{words[3]} << 32), 0);
  for (; done + 64 <= bits; done += 64, words += 2)
    r = BchSlicing::LsbStep(kLsb, r ^ words[0] ^ (uint64_t{words[1]} << 32), 0);
  for (; done + 32 <= bits; done += 32) {
    const uint32_t w = *words++;
    for (int b = 0; b < 32; b += 8) r = (r >> 8) ^ kLsb[0][(r ^ (w >> b)) & 0xFFu];
  }
  if (done < bits) {
    const uint32_t w = *words;
    for (int b = 0; done < bits; ++b, ++done) r = ((r ^ (w >> b)) & 1u) ? (r >> 1) ^ kRevGen : r >> 1;
  }
  r &= kMask52;
  out[0] = static_cast<uint32_t>(r);
  out[1] = static_cast<uint32_t>(r >> 32);
}

void BchM13Alt::Calculate4bitECC(uint8_t* page, uint32_t pageBytes, uint32_t mainBytes, bool swap16) {
  if (swap16) plat::SwapBytePairs(page, pageBytes);
  const uint32_t chunks = pageBytes / kChunk;
  uint32_t words[kChunk / 4];
  for (uint32_t c = 0; c < chunks; ++c) {
    const uint32_t field = mainBytes + 16 * c + 8;
    if (field + 8 > pageBytes) break;  // no room for this chunk's parity
    const uint32_t len = (c + 1 == chunks) ? kChunk - 8 : kChunk;
    const uint8_t* src = page + kChunk * c;
    for (uint32_t w = 0; w < len / 4; ++w) words[w] = plat::GetLE32(src + 4 * w);
    uint32_t par[2];
    CalculateParity(words, static_cast<int32_t>(len), par);
    plat::PutLE32(page + field, par[0]);
    plat::PutLE32(page + field + 4, par[1]);
  }
  if (swap16) plat::SwapBytePairs(page, pageBytes);
}
