// Helpers shared by the tests of the controller and boot-ROM schemes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "badblock/BadBlockMgr.h"
#include "frame/FlashAlg.h"
#include "sim/host/HostRaise.h"
#include "tests/schemes/SchemeHarness.h"

namespace soc1 {

using Bytes = std::vector<uint8_t>;
using V = std::vector<uint32_t>;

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

// What PageDataGet hands out for one page.
struct PageOut {
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
  // The bytes DUT d receives (empty when it gets none).
  Bytes Of(int d, uint32_t bytes) const {
    const unsigned char* p = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
    return p == nullptr ? Bytes() : Bytes(p, p + bytes);
  }
};

inline PageOut PageOf(harness::SchemeHarness& h, uint32_t block, uint32_t page) {
  PageOut out;
  ImagePageInfo info = h.Slice(0, h.Geo().imageBlocks);
  h.Scheme()->PageDataGet(block, page, out.mode, out.data, info);
  return out;
}

// One page of a block the host's image does not hold: a slice of that one
// block filled with a pattern of its own (kept in blockData).
inline PageOut PageAt(harness::SchemeHarness& h, uint32_t block, uint32_t page, Bytes& blockData) {
  blockData.assign(h.Geo().BlockBytes(), 0);
  for (size_t i = 0; i < blockData.size(); ++i) blockData[i] = static_cast<uint8_t>(i * 7 + block);
  ImagePageInfo info{};
  info.beg_data_p = blockData.data();
  info.end_data_p = blockData.data() + blockData.size() - 1;
  info.data_offs_lo = block * h.Geo().BlockBytes();
  info.first_sect = block;
  info.num_sects = 1;
  info.stream_offs = ~uint64_t{0};
  PageOut out;
  h.Scheme()->PageDataGet(block, page, out.mode, out.data, info);
  return out;
}

// The image's bytes of a page.
inline Bytes ImagePage(harness::SchemeHarness& h, uint32_t block, uint32_t page) {
  const auto& img = h.Host().Image();
  const size_t at = (size_t{block} * h.Geo().pagesPerBlk + page) * h.Geo().PageBytes();
  return Bytes(img.begin() + at, img.begin() + at + h.Geo().PageBytes());
}

// The bytes of every 16-bit word exchanged.
inline Bytes SwapPairs(Bytes b) {
  for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

}  // namespace soc1
