// Helpers shared by the tests of the reserved-block-area schemes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ecc/Hamming512.h"
#include "frame/FlashAlg.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace gbbmtest {

using Bytes = std::vector<uint8_t>;
using V = std::vector<uint32_t>;
using harness::BadBlocks;
using harness::SchemeHarness;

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

// The area settings: RBA [rbaStart, rbaStart + rbaCount), UBA start, the
// unlocked area's start.
inline void AreasSet(SchemeHarness& h, uint32_t rbaStart, uint32_t rbaCount, uint32_t uba,
                     uint32_t unlocked) {
  h.Host().SettingSet("RBA area: Start block", rbaStart);
  h.Host().SettingSet("RBA area: Number of blocks", rbaCount);
  h.Host().SettingSet("UBA area: Start block", uba);
  h.Host().SettingSet("Unlocked area: Start block", unlocked);
}

// A geometry of dev blocks with pages of main + spare words on the bus,
// the whole image held by the host.
inline harness::Geometry Geo(uint32_t dev, uint32_t mainWords, uint32_t spareWords, unsigned char width,
                             uint32_t ppb, uint32_t imageBlocks) {
  harness::Geometry g;
  g.devBlocks = dev;
  g.imgBlocks = dev;
  g.mainWords = mainWords;
  g.spareWords = spareWords;
  g.width = width;
  g.pagesPerBlk = ppb;
  g.imageBlocks = imageBlocks;
  return g;
}

// One page as the scheme hands it out, for one DUT (empty when null).
struct Got {
  BadBlockMgr::DATA_MODE_E mode;
  Bytes bytes[4];
};
inline Got PageOf(SchemeHarness& h, uint32_t block, uint32_t page, ImagePageInfo& info) {
  Got g;
  g.mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  h.Scheme()->PageDataGet(block, page, g.mode, data, info);
  const uint32_t n = h.Geo().PageBytes();
  for (int d = 0; d < 4; ++d) {
    const unsigned char* p = g.mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
    if (p != nullptr) g.bytes[d].assign(p, p + n);
  }
  return g;
}

// Image bytes of one page of logical block b.
inline Bytes ImagePage(SchemeHarness& h, uint32_t b, uint32_t page) {
  const uint32_t n = h.Geo().PageBytes();
  const uint8_t* img = h.Host().Image().data() + (uint64_t{b} * h.Geo().pagesPerBlk + page) * n;
  return Bytes(img, img + n);
}

inline Bytes Slice(const Bytes& b, size_t at, size_t n) {
  return Bytes(b.begin() + at, b.begin() + at + n);
}
inline Bytes Ff(size_t n) {
  return Bytes(n, 0xFF);
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes Le16(uint32_t v) {
  return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
inline Bytes Le32(uint32_t v) {
  return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
               static_cast<uint8_t>(v >> 24)};
}
inline Bytes Le24(uint32_t v) {
  return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
}

// The control page head: signature, 01 00, block, eight zeros.
inline Bytes PcbHead(const char* sig, uint32_t block) {
  return Cat({Bytes(sig, sig + 8), Le16(1), Le16(block), Bytes(8, 0)});
}

// A map sector's bytes: head, entries {bad, replacement - RBA start}.
inline Bytes MapBytes(const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
  Bytes out{0xFE, 0xFC, 0x01, 0x00};
  for (auto& e : entries) out = Cat({out, Le16(e.first), Le16(e.second)});
  return out;
}

// The code EccGen3 gives for 512 bytes.
inline Bytes Ecc3(const uint8_t* data, bool invert) {
  EccGen3(data, invert);
  return Bytes(ecc_gen, ecc_gen + 3);
}

inline Bytes Swapped(Bytes b) {
  for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

}  // namespace gbbmtest
