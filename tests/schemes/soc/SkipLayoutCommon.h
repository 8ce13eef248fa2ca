// Helpers shared by the tests of the i.MX skip schemes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "badblock/BadBlockMgr.h"
#include "frame/FlashAlg.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace soc2 {

using Bytes = std::vector<uint8_t>;
using V = std::vector<uint32_t>;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The raise f ends with; a test failure when it returns normally.
inline sim::HostRaise RaiseOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const sim::HostRaise& r) {
    return r;
  }
  ADD_FAILURE() << "no raise";
  return sim::HostRaise(0, 0, "", nullptr);
}

inline V Translate(BadBlockMgr* s, uint32_t logical) {
  uint32_t p[4] = {0, 0, 0, 0};
  s->BlockNumTranslate(logical, p);
  return {p[0], p[1], p[2], p[3]};
}

// The bytes each DUT receives for one page (empty when it gets none).
inline std::vector<Bytes> PageOf(harness::SchemeHarness& h, uint32_t block, uint32_t page, uint32_t first = 0,
                                 uint32_t count = 0) {
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  ImagePageInfo info = h.Slice(first, count != 0 ? count : h.Geo().imageBlocks);
  h.Scheme()->PageDataGet(block, page, mode, data, info);
  std::vector<Bytes> out(4);
  const uint32_t bytes = h.Geo().PageBytes();
  for (int d = 0; d < 4; ++d) {
    const unsigned char* p = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
    if (p != nullptr) out[d] = Bytes(p, p + bytes);
  }
  return out;
}

inline void PutLE32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetLE32(const Bytes& b, size_t at) {
  return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}
inline Bytes Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
inline Bytes Slice(const Bytes& b, size_t at, size_t n) {
  return Bytes(b.begin() + at, b.begin() + at + n);
}

// The image of a geometry, every byte distinct from its neighbours, with a
// DPS block (copyBytes long) planted at the start of block D - 4: the
// signature, then records whose word at R + 4 and block at R + 8 come from
// the tables (R = 96 + 48j, plus gap above byte 512).
inline Bytes ImageWithDps(const harness::Geometry& g, uint32_t copyBytes, uint32_t gap, const V& words,
                          const V& blocks) {
  const size_t at = size_t{g.BlockBytes()} * (g.devBlocks - 4);
  Bytes img(std::max<size_t>(at + copyBytes, size_t{g.BlockBytes()} * g.devBlocks));
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 131u) ^ (i >> 8) ^ (i >> 17));
  PutLE32(img, at, 0x400DB1B1u);
  for (uint32_t j = 0; j < 16; ++j) {
    uint32_t r = 96 + 48 * j;
    if (r > 512) r += gap;
    PutLE32(img, at + r + 4, j < words.size() ? words[j] : 255);
    PutLE32(img, at + r + 8, j < blocks.size() ? blocks[j] : 0);
  }
  return img;
}

}  // namespace soc2
