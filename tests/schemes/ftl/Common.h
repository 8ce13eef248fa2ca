// Helpers shared by the file-system scheme tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace ftl1 {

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

// The page PageDataGet hands to each DUT, pageBytes long (empty for a null
// pointer).
inline std::vector<Bytes> PageOf(harness::SchemeHarness& h, uint32_t block, uint32_t page) {
  ImagePageInfo info = h.Slice(0, h.Geo().imageBlocks);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  h.Scheme()->PageDataGet(block, page, mode, data, info);
  std::vector<Bytes> out(4);
  const uint32_t n = h.Geo().PageBytes();
  for (int d = 0; d < 4; ++d) {
    const unsigned char* p = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
    if (p != nullptr) out[d].assign(p, p + n);
  }
  return out;
}

// Undoes the pair exchange of a 16-bit device's page buffer.
inline Bytes Unswap(Bytes b, bool wide) {
  if (wide) {
    for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
  }
  return b;
}

inline uint32_t LE32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
inline uint32_t LE16(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8);
}

// 8-bit device with 2048 + 64 bytes per page.
inline harness::Geometry Narrow() {
  harness::Geometry g;
  g.mainWords = 2048;
  g.spareWords = 64;
  g.width = 8;
  return g;
}

}  // namespace ftl1
